// SPDX-License-Identifier: Apache-2.0
// A library preloaded into a real executable (LD_PRELOAD) to fail one write of one file with
// ENOSPC, as a full disk would: FARE_SHIM_WRITE_FAIL_PATH names the file (absolute, no symbolic
// links), FARE_SHIM_WRITE_FAIL_AFTER the bytes written to it before the write that fails. Writes
// before and after it, and to other files, pass through.
#include <errno.h>
#include <sys/types.h>

#include "Byte_Fault.h"

namespace {

Byte_Fault fault{"FARE_SHIM_WRITE_FAIL_PATH", "FARE_SHIM_WRITE_FAIL_AFTER"};

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (!fault.Applies(fd)) return real(fd, buf, n);
  if (fault.Fires(&n)) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t got = real(fd, buf, n);
  if (got > 0) fault.passed += got;
  return got;
}

// Positional writes count as writes too, in the order the calls reach the shim.
extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  static Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
  if (!fault.Applies(fd)) return real(fd, buf, n, offset);
  if (fault.Fires(&n)) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t got = real(fd, buf, n, offset);
  if (got > 0) fault.passed += got;
  return got;
}
