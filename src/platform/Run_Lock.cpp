// SPDX-License-Identifier: Apache-2.0
// The run lock: flock on POSIX systems, LockFileEx on Windows.
#include "platform/Run_Lock.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/Open_No_Follow.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Open_No_Follow.h"
#endif

namespace {

constexpr char NOT_REGULAR[] = "not a regular file";

// Longest lock file content that is read to find the holder's id.
constexpr size_t PID_TEXT_CAPACITY = 32;
// Most digits of an id that is read; more could overflow.
constexpr size_t PID_DIGITS_MAX = 18;

// Returns the process id that text (len bytes) names: decimal digits ended by a line feed. Returns
// 0 for anything else, such as an empty file or one caught while its holder was writing it.
long long Parse_Pid(const char* text, size_t len) {
  long long pid = 0;
  size_t i = 0;
  for (; i < len && i < PID_DIGITS_MAX && text[i] >= '0' && text[i] <= '9'; ++i) {
    pid = pid * 10 + (text[i] - '0');
  }
  if (i == 0 || i == len || text[i] != '\n') return 0;
  return pid;
}

Run_Lock_Result Failed(std::string reason) {
  Run_Lock_Result result;
  result.outcome = LOCK_FAILED;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

#ifdef _WIN32

namespace {

// The locked byte range lies far past any content, so a second run can still read the id.
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;

std::string Reason(DWORD code) {
  char text[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  if (n == 0) return "Windows error " + std::to_string(code);
  return std::string(text, n);
}

// Reads the start of the file from offset 0 and returns the id it names, or 0.
long long Read_Holder(HANDLE file) {
  char text[PID_TEXT_CAPACITY];
  OVERLAPPED at{};
  DWORD got = 0;
  if (!ReadFile(file, text, sizeof text, &got, &at)) return 0;
  return Parse_Pid(text, got);
}

// Writes our id over the start of the file and cuts the file after it.
bool Write_Own_Pid(HANDLE file, std::string* reason) {
  char text[PID_TEXT_CAPACITY];
  int len = std::snprintf(text, sizeof text, "%lu\n", GetCurrentProcessId());
  OVERLAPPED at{};
  DWORD put = 0;
  LARGE_INTEGER end;
  end.QuadPart = len;
  if (!WriteFile(file, text, static_cast<DWORD>(len), &put, &at) ||
      put != static_cast<DWORD>(len) || !SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(file)) {
    *reason = "cannot write the process id: " + Reason(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

Run_Lock_Result Take_Run_Lock(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Failed(NOT_REGULAR);
  }
  // Shared for reading and writing, so a second run can open the file and read the holder's id.
  // Never through a link, not even one that wine follows without telling.
  int error = 0;
  HANDLE file = Open_Handle_No_Follow(path.c_str(), GENERIC_READ | GENERIC_WRITE, true, &error);
  if (file == nullptr) return Failed(error == ELOOP ? NOT_REGULAR : Open_Error_Reason(error));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(NOT_REGULAR);
  }
  OVERLAPPED range{};
  range.OffsetHigh = LOCK_OFFSET_HIGH;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    DWORD code = GetLastError();
    Run_Lock_Result result;
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION) {
      result.outcome = LOCK_HELD;
      // A shared lock is granted only while readers, not a run, hold the range.
      result.held_by_readers = LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
      if (!result.held_by_readers) result.holder_pid = Read_Holder(file);
    } else {
      result = Failed(Reason(code));
    }
    CloseHandle(file);
    return result;
  }
  std::string reason;
  if (!Write_Own_Pid(file, &reason)) {
    CloseHandle(file);
    return Failed(reason);
  }
  Run_Lock_Result taken;
  taken.outcome = LOCK_TAKEN;
  return taken;  // the handle stays open: the lock lasts until the process ends
}

Shared_Lock_Result Try_Shared_Run_Lock(const std::string& path) {
  Shared_Lock_Result result;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    result.reason = NOT_REGULAR;
    return result;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) {
      result.outcome = SHARED_NO_FILE;
    } else {
      result.reason = Reason(code);
    }
    return result;
  }
  if (GetFileType(file) != FILE_TYPE_DISK || !Handle_Is_Path_Itself(file, path.c_str())) {
    CloseHandle(file);
    result.reason = NOT_REGULAR;
    return result;
  }
  OVERLAPPED range{};
  range.OffsetHigh = LOCK_OFFSET_HIGH;
  // Without LOCKFILE_EXCLUSIVE_LOCK: shared with other readers, refused while a run holds it.
  if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    result.outcome = SHARED_TAKEN;
    return result;  // the handle stays open: the lock lasts until the process ends
  }
  DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION) {
    result.outcome = SHARED_HELD;
    result.holder_pid = Read_Holder(file);
  } else {
    result.reason = Reason(code);
  }
  CloseHandle(file);
  return result;
}

#else

namespace {

std::string Reason() { return std::strerror(errno); }

// Reads the start of the file and returns the id it names, or 0.
long long Read_Holder(int fd) {
  char text[PID_TEXT_CAPACITY];
  ssize_t got = pread(fd, text, sizeof text, 0);
  if (got <= 0) return 0;
  return Parse_Pid(text, static_cast<size_t>(got));
}

// Writes our id over the start of the file and then cuts the file after it, so a reader never
// finds the file empty while we hold it.
bool Write_Own_Pid(int fd, std::string* reason) {
  char text[PID_TEXT_CAPACITY];
  int len = std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(getpid()));
  ssize_t put = pwrite(fd, text, static_cast<size_t>(len), 0);
  if (put != len || ftruncate(fd, len) != 0) {
    *reason = "cannot write the process id: " + (put >= 0 && put != len ? "short write" : Reason());
    return false;
  }
  return true;
}

}  // namespace

Run_Lock_Result Take_Run_Lock(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link; O_NONBLOCK keeps a pipe from blocking the open. Mode 0666:
  // the umask decides, so that under UMask=0007 the group may take the lock too.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (errno == ELOOP || errno == EISDIR) return Failed(NOT_REGULAR);
    return Failed(Reason());
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    Run_Lock_Result result = Failed(Reason());
    close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Failed(NOT_REGULAR);
  }
  // A file with another name is refused before it is locked or written, held or not: the id
  // would be written into that name's file too.
  if (st.st_nlink > 1) {
    close(fd);
    return Failed(HARD_LINK_REFUSED);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Run_Lock_Result result;
    if (errno == EWOULDBLOCK) {
      result.outcome = LOCK_HELD;
      // A shared lock is granted only while readers, not a run, hold the file.
      result.held_by_readers = flock(fd, LOCK_SH | LOCK_NB) == 0;
      if (!result.held_by_readers) result.holder_pid = Read_Holder(fd);
    } else {
      result = Failed(Reason());
    }
    close(fd);
    return result;
  }
  std::string reason;
  if (!Write_Own_Pid(fd, &reason)) {
    close(fd);
    return Failed(reason);
  }
  Run_Lock_Result taken;
  taken.outcome = LOCK_TAKEN;
  return taken;  // fd stays open: the lock lasts until the process ends
}

Shared_Lock_Result Try_Shared_Run_Lock(const std::string& path) {
  Shared_Lock_Result result;
  // Read only and without O_CREAT: the file is never made or changed.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      result.outcome = SHARED_NO_FILE;
    } else {
      result.reason = errno == ELOOP ? NOT_REGULAR : Reason();
    }
    return result;
  }
  struct stat st;
  bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    result.reason = stated ? NOT_REGULAR : Reason();
    close(fd);
    return result;
  }
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    result.outcome = SHARED_TAKEN;
    return result;  // fd stays open: the lock lasts until the process ends
  }
  if (errno == EWOULDBLOCK) {
    result.outcome = SHARED_HELD;
    result.holder_pid = Read_Holder(fd);
  } else {
    result.reason = Reason();
  }
  close(fd);
  return result;
}

#endif
