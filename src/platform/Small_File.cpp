// SPDX-License-Identifier: Apache-2.0
// The disk's allocation-free calls: small whole files written, emptied, removed, read, created
// new and renamed over another with plain system calls.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/Disk.h"
#include "platform/Open_No_Follow.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Never blocks on a FIFO in the file's place (without a reader the open fails instead), never
// writes through a link (ELOOP) and never cuts or writes a file that has another name (EMLINK).
int Open_Truncated(const char* path, bool create) {
  return Open_Write_No_Follow(path, create, true);
}

#ifdef _WIN32
int Write_Some(int fd, const char* data, size_t n) {
  return _write(fd, data, static_cast<unsigned>(n));
}
bool Is_Regular(int fd) {
  struct _stati64 st;
  return _fstati64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
int Sync_File(int fd) { return _commit(fd); }
int Close_File(int fd) { return _close(fd); }
int Read_Some(int fd, char* data, size_t n) { return _read(fd, data, static_cast<unsigned>(n)); }

bool Is_Reparse_Point(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens path for reading, never a link (ELOOP) nor anything but a regular file (EINVAL).
int Open_Small_Read(const char* path) {
  if (Is_Reparse_Point(path)) {
    errno = ELOOP;
    return -1;
  }
  int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0 && !Is_Regular(fd)) {
    (void)_close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int Open_New(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

// Returns 0 when to may be replaced: it is missing, or neither a link nor a file of many names.
int Check_Replaceable(const char* to) {
  if (Is_Reparse_Point(to)) return ELOOP;
  HANDLE file = CreateFileA(to, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;  // missing; the rename says why if it fails
  // A link the system follows without a reparse point (wine's view of a POSIX link) opens as its
  // target, which is not to itself.
  bool link = !Handle_Is_Path_Itself(file, to);
  BY_HANDLE_FILE_INFORMATION info;
  bool many = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks > 1;
  CloseHandle(file);
  return link ? ELOOP : many ? EMLINK : 0;
}

int Rename_Over(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ENOENT;
  if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) return EACCES;
  return EIO;
}

#else
int Write_Some(int fd, const char* data, size_t n) { return static_cast<int>(write(fd, data, n)); }
bool Is_Regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
int Sync_File(int fd) { return fsync(fd); }
int Close_File(int fd) { return close(fd); }
int Read_Some(int fd, char* data, size_t n) { return static_cast<int>(read(fd, data, n)); }

// Opens path for reading, never through a link (ELOOP) nor anything but a regular file (EINVAL);
// O_NONBLOCK keeps a FIFO from blocking the open.
int Open_Small_Read(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 && !Is_Regular(fd)) {
    (void)close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Mode 0666: the umask decides who else may read and write it.
int Open_New(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

// Returns 0 when to may be replaced: it is missing, or neither a link nor a file of many names.
int Check_Replaceable(const char* to) {
  struct stat st;
  if (lstat(to, &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return EMLINK;
  return 0;
}

int Rename_Over(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

#endif

// Writes the n bytes at data into the open file fd and syncs it when it is a regular file (a
// device has nothing to sync). Closes fd. Returns 0 or the system's error number.
int Write_And_Close(int fd, const char* data, size_t n) {
  int error = 0;
  while (n > 0 && error == 0) {
    int put = Write_Some(fd, data, n);
    if (put < 0 && errno != EINTR) error = errno;
    if (put > 0) {
      data += put;
      n -= static_cast<size_t>(put);
    }
  }
  if (error == 0 && Is_Regular(fd) && Sync_File(fd) != 0) error = errno;
  if (Close_File(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

int Disk::Put_Small_File(const char* path, const char* data, size_t n) noexcept {
  int fd = Open_Truncated(path, true);
  if (fd < 0) return errno;
  return Write_And_Close(fd, data, n);
}

int Disk::Empty_File(const char* path) noexcept {
  int fd = Open_Truncated(path, false);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  return Write_And_Close(fd, "", 0);
}

int Disk::Remove_File(const char* path) noexcept {
  int error = Remove_No_Follow(path);
  return error == ENOENT ? 0 : error;
}

int Disk::Read_Small_File(const char* path, char* data, size_t capacity, size_t* n) noexcept {
  *n = 0;
  int fd = Open_Small_Read(path);
  if (fd < 0) return errno;
  int error = 0;
  while (*n < capacity) {
    int got = Read_Some(fd, data + *n, capacity - *n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    *n += static_cast<size_t>(got);
  }
  (void)Close_File(fd);
  return error;
}

int Disk::Put_New_File(const char* path, const char* data, size_t n) noexcept {
  int fd = Open_New(path);
  if (fd < 0) return errno;
  return Write_And_Close(fd, data, n);
}

// A link put in to's place between the check and the rename is replaced, never written through:
// the rename changes the name alone.
int Disk::Replace_File(const char* from, const char* to) noexcept {
  int error = Check_Replaceable(to);
  return error != 0 ? error : Rename_Over(from, to);
}
