// Opening outputs without following links.
#include "platform/Open_No_Follow.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

const char LINK_REFUSED[] = "is a symbolic link; not written through";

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

}  // namespace

int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target; it is then refused
  // before anything is written, and the handle never truncates a target.
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = Errno_Of(GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = Errno_Of(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ELOOP;
  } else if (truncate && GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
    error = Errno_Of(GetLastError());
  }
  if (error != 0) {
    CloseHandle(file);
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

#else

int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept {
  int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (create ? O_CREAT : 0) |
              (truncate ? O_TRUNC : 0);
  return open(path, flags, 0644);
}

#endif
