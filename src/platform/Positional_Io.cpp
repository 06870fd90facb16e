// SPDX-License-Identifier: Apache-2.0
// Positional reads and writes: pread and pwrite where the system has them; on Windows, a seek
// and a read or write under one lock, with the position put back after.
#include "platform/Positional_Io.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>

#include <mutex>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t IO_CHUNK = size_t{1} << 30;  // as the disk's other calls

#ifdef _WIN32
std::mutex& Seek_Lock() {
  static std::mutex lock;
  return lock;
}

// Runs io (one read or write at the file's position) at offset instead, under the lock, and puts
// the position back. Returns io's result, or -1 with errno set when a seek fails.
template <typename Io>
long long At_Offset(int fd, long long offset, Io io) {
  std::lock_guard<std::mutex> hold(Seek_Lock());
  long long was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  long long done = io();
  int saved = errno;
  _lseeki64(fd, was, SEEK_SET);
  errno = saved;
  return done;
}

long long Read_Once_At(int fd, long long offset, char* buf, size_t n) {
  return At_Offset(fd, offset, [&] { return _read(fd, buf, static_cast<unsigned>(n)); });
}
long long Write_Once_At(int fd, long long offset, const char* data, size_t n) {
  return At_Offset(fd, offset, [&] { return _write(fd, data, static_cast<unsigned>(n)); });
}
#else
long long Read_Once_At(int fd, long long offset, char* buf, size_t n) {
  return pread(fd, buf, n, offset);
}
long long Write_Once_At(int fd, long long offset, const char* data, size_t n) {
  return pwrite(fd, data, n, offset);
}
#endif

}  // namespace

long long Read_Fd_At(int fd, long long offset, char* buf, size_t n, std::string* err) {
  if (n > IO_CHUNK) n = IO_CHUNK;
  for (;;) {
    long long got = Read_Once_At(fd, offset, buf, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *err = std::strerror(errno);
    return -1;
  }
}

bool Write_Fd_At(int fd, long long offset, const char* data, size_t n, std::string* err) {
  while (n > 0) {
    size_t chunk = n < IO_CHUNK ? n : IO_CHUNK;
    long long put = Write_Once_At(fd, offset, data, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      *err = std::strerror(errno);
      return false;
    }
    data += put;
    offset += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}
