// SPDX-License-Identifier: Apache-2.0
// For the fault shims preloaded into a real executable: one injected failure of a read or write
// of one named file, after a given number of bytes of that file have passed.
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

// The fault, configured by two environment variables read at each call: path_variable names the
// file (an absolute path free of symbolic links, as /proc/self/fd shows it), after_variable the
// bytes of it, counted over the whole process, that pass before the call that fails. The calls
// before it are cut short so that exactly that many bytes pass; the failure happens once. The
// counts are atomic: threads reading other files look at them while one thread reads the file.
struct Byte_Fault {
  const char* path_variable;
  const char* after_variable;
  std::atomic<long long> passed{0};
  std::atomic<bool> fired{false};

  // Returns true when fd is open on the file and the fault is still to come.
  bool Applies(int fd) const {
    const char* path = getenv(path_variable);
    if (fired || path == nullptr || getenv(after_variable) == nullptr) return false;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return strcmp(target, path) == 0;
  }
  // For a call that applies: returns true when it is the one to fail; otherwise lowers *n to the
  // bytes it may carry.
  bool Fires(size_t* n) {
    long long left = atoll(getenv(after_variable)) - passed;
    if (left <= 0) {
      fired = true;
      return true;
    }
    if (static_cast<unsigned long long>(left) < *n) *n = static_cast<size_t>(left);
    return false;
  }
};
