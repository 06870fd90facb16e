// SPDX-License-Identifier: Apache-2.0
// A library preloaded into a real executable (LD_PRELOAD) to fail one read of one file with EIO:
// FARE_SHIM_READ_FAIL_PATH names the file (absolute, no symbolic links), FARE_SHIM_READ_FAIL_AFTER
// the bytes read from it before the read that fails. Reads of other files pass through.
#include <errno.h>
#include <sys/types.h>

#include "Byte_Fault.h"

namespace {

Byte_Fault fault{"FARE_SHIM_READ_FAIL_PATH", "FARE_SHIM_READ_FAIL_AFTER"};

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (!fault.Applies(fd)) return real(fd, buf, n);
  if (fault.Fires(&n)) {
    errno = EIO;
    return -1;
  }
  ssize_t got = real(fd, buf, n);
  if (got > 0) fault.passed += got;
  return got;
}
