// SPDX-License-Identifier: Apache-2.0
// A library that fault tests preload into the real program (LD_PRELOAD, glibc only). With
// FARE_SHIM_ALLOC_FAIL_AFTER=N in the environment, the first N allocations succeed and every one
// after them fails, as when memory has run out for good; with FARE_SHIM_NO_SLEEP=1 every sleep
// returns at once, so a run need not wait a second for its first poll.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

long fail_after = -1;  // -1: never fail
long allocations = 0;
bool no_sleep = false;
int (*real_nanosleep)(const timespec*, timespec*) = nullptr;
int (*real_clock_nanosleep)(clockid_t, int, const timespec*, timespec*) = nullptr;

__attribute__((constructor)) void Read_Settings() {
  if (const char* text = std::getenv("FARE_SHIM_ALLOC_FAIL_AFTER")) fail_after = std::atol(text);
  const char* sleep = std::getenv("FARE_SHIM_NO_SLEEP");
  no_sleep = sleep != nullptr && sleep[0] == '1';
  // Looked up now, while allocations still succeed.
  real_nanosleep = reinterpret_cast<decltype(real_nanosleep)>(dlsym(RTLD_NEXT, "nanosleep"));
  real_clock_nanosleep =
      reinterpret_cast<decltype(real_clock_nanosleep)>(dlsym(RTLD_NEXT, "clock_nanosleep"));
}

bool Fails() { return fail_after >= 0 && allocations++ >= fail_after; }

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (!no_sleep && real_nanosleep != nullptr) return real_nanosleep(request, remaining);
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
  if (!no_sleep && real_clock_nanosleep != nullptr) {
    return real_clock_nanosleep(clock, flags, request, remaining);
  }
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

}  // extern "C"
