// SPDX-License-Identifier: Apache-2.0
// A library that end-to-end tests preload into fare-settle (LD_PRELOAD, glibc only) so that its
// one-second pause before each poll of the flag returns at once: a run whose go-ahead is already
// in enable.txt then finds it at the first poll without waiting. Tests of the wait itself run
// the program without it.
#include <ctime>

extern "C" {

int nanosleep(const struct timespec* /*request*/, struct timespec* remaining) {
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

int clock_nanosleep(clockid_t /*clock*/, int /*flags*/, const struct timespec* /*request*/,
                    struct timespec* remaining) {
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

}  // extern "C"
