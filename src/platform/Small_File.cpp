// SPDX-License-Identifier: Apache-2.0
// The disk's allocation-free calls: small whole files written, emptied and removed with plain
// system calls.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Disk.h"
#include "platform/Open_No_Follow.h"

#ifdef _WIN32
#include <io.h>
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

#else
int Write_Some(int fd, const char* data, size_t n) { return static_cast<int>(write(fd, data, n)); }
bool Is_Regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
int Sync_File(int fd) { return fsync(fd); }
int Close_File(int fd) { return close(fd); }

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
