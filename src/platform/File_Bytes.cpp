// SPDX-License-Identifier: Apache-2.0
// A regular file's bytes from stat: its size, capped by its blocks where the system counts them.
#include "platform/File_Bytes.h"

#include <sys/stat.h>

#include <algorithm>

long long File_Bytes_Held(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  auto size = static_cast<long long>(st.st_size);
#ifndef _WIN32
  // st_blocks counts 512-byte units of disk space, whatever the file system's block size.
  size = std::min(size, static_cast<long long>(st.st_blocks) * 512);
#endif
  return size;
}
