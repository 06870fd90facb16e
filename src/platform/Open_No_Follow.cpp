// SPDX-License-Identifier: Apache-2.0
// Opening outputs without following links or writing into a file another name shares.
#include "platform/Open_No_Follow.h"

#include <fcntl.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

const char LINK_REFUSED[] = "is a symbolic link; not written through";
const char HARD_LINK_REFUSED[] = "has another name (a hard link); not written through";

const char* Open_Error_Reason(int error) noexcept {
  if (error == ELOOP) return LINK_REFUSED;
  if (error == EMLINK) return HARD_LINK_REFUSED;
  return std::strerror(error);
}

bool Is_Link_Refused(int error) noexcept { return error == ELOOP || error == EMLINK; }

#ifdef _WIN32

namespace {

int Errno_Of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EIO;
  }
}

// Room for a final path; a longer one is not checked.
constexpr DWORD PATH_ROOM = 1024;

}  // namespace

bool Handle_Is_Path_Itself(void* handle, const char* path) noexcept {
  char full[PATH_ROOM], file_final[PATH_ROOM], dir_final[PATH_ROOM];
  char* name = nullptr;
  DWORD n = GetFullPathNameA(path, PATH_ROOM, full, &name);
  if (n == 0 || n >= PATH_ROOM || name == nullptr || name == full) return true;
  DWORD file_n = GetFinalPathNameByHandleA(static_cast<HANDLE>(handle), file_final, PATH_ROOM,
                                           FILE_NAME_NORMALIZED);
  if (file_n == 0 || file_n >= PATH_ROOM) return true;
  // The directory as the system resolves it, so that a link among the directories is allowed.
  char saved = *name;
  *name = '\0';
  HANDLE dir = CreateFileA(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  *name = saved;
  if (dir == INVALID_HANDLE_VALUE) return true;
  DWORD dir_n = GetFinalPathNameByHandleA(dir, dir_final, PATH_ROOM, FILE_NAME_NORMALIZED);
  CloseHandle(dir);
  if (dir_n == 0 || dir_n >= PATH_ROOM) return true;
  // The file's final path must be the directory's, a backslash (unless the directory is a root,
  // which ends in one) and the name, compared as the file system does: without case.
  DWORD at = dir_n;
  if (dir_final[dir_n - 1] != '\\') {
    if (file_n <= dir_n || file_final[dir_n] != '\\') return false;
    ++at;
  }
  return file_n > at && _strnicmp(file_final, dir_final, dir_n) == 0 &&
         _stricmp(file_final + at, name) == 0;
}

void* Open_Handle_No_Follow(const char* path, unsigned long access, bool create,
                            int* error) noexcept {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // An existing file is opened, a missing one created new, never both in one call: a name that
  // cannot be opened for being missing nor created for existing is a link to nothing (wine
  // follows a POSIX link to create its target). A file made meanwhile gets a second try.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD code = ERROR_FILE_NOT_FOUND;
  for (int attempt = 0; attempt < 2 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    code = GetLastError();
    if (file != INVALID_HANDLE_VALUE || !create || code != ERROR_FILE_NOT_FOUND) break;
    file = CreateFileA(path, access, share, nullptr, CREATE_NEW, flags, nullptr);
    code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    *error = create && code == ERROR_FILE_EXISTS ? ELOOP : Errno_Of(code);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  *error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    *error = Errno_Of(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             !Handle_Is_Path_Itself(file, path)) {
    *error = ELOOP;
  } else if (info.nNumberOfLinks > 1) {
    *error = EMLINK;  // a hard link: the bytes are another name's too
  }
  if (*error == 0) return file;
  CloseHandle(file);
  return nullptr;
}

int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept {
  int error = 0;
  HANDLE file = Open_Handle_No_Follow(path, GENERIC_WRITE, create, &error);
  // Cut only once the file is known to be path itself, never a link's target.
  if (file != nullptr && truncate && GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
    error = Errno_Of(GetLastError());
    CloseHandle(file);
    file = nullptr;
  }
  if (file == nullptr) {
    errno = error;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EIO;
  }
  return fd;
}

int Check_No_Link(const char* path) noexcept {
  int error = 0;
  HANDLE file = Open_Handle_No_Follow(path, FILE_READ_ATTRIBUTES, false, &error);
  if (file != nullptr) CloseHandle(file);
  return Is_Link_Refused(error) ? error : 0;
}

int Remove_No_Follow(const char* path) noexcept {
  HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Errno_Of(GetLastError());
  // A reparse point opened as itself is the link, which may go; a handle that is not path itself
  // is a link's target, which may not.
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = Errno_Of(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
             !Handle_Is_Path_Itself(file, path)) {
    error = ELOOP;
  }
  if (error != 0) {
    CloseHandle(file);
    return error;
  }
  FILE_DISPOSITION_INFO remove{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)) {
    error = Errno_Of(GetLastError());
  }
  CloseHandle(file);
  return error;
}

#else

int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept {
  // No O_TRUNC: it would cut a file with another name before its link count could be seen.
  int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (create ? O_CREAT : 0);
  // 0666: the umask alone decides who may write the file (the group, under UMask=0007).
  int fd = open(path, flags, 0666);
  if (fd < 0) return -1;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : 0;
  // Only a regular file is cut (O_TRUNC leaves a FIFO or a device alone as well).
  bool regular = error == 0 && S_ISREG(st.st_mode);
  if (regular && st.st_nlink > 1) {
    error = EMLINK;
  } else if (regular && truncate && ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

int Check_No_Link(const char* path) noexcept {
  struct stat st;
  if (lstat(path, &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISREG(st.st_mode) && st.st_nlink > 1 ? EMLINK : 0;
}

int Remove_No_Follow(const char* path) noexcept { return unlink(path) == 0 ? 0 : errno; }

#endif
