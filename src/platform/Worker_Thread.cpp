// SPDX-License-Identifier: Apache-2.0
// The worker thread, on POSIX threads (winpthreads in the mingw-w64 build).
#include "platform/Worker_Thread.h"

#include <pthread.h>

#include <new>
#include <system_error>

namespace {

// Enough for the digest loop and the libraries it calls, with a wide margin.
constexpr size_t WORKER_STACK_BYTES = size_t{512} << 10;

struct Start_Args {
  void (*run)(void*);
  void* arg;
};

void* Thread_Main(void* p) {
  Start_Args* start = static_cast<Start_Args*>(p);
  start->run(start->arg);
  return nullptr;
}

}  // namespace

struct Worker_Thread::Handle {
  pthread_t thread;
  Start_Args start;
};

Worker_Thread::~Worker_Thread() { Join(); }

void Worker_Thread::Start(void (*run)(void* arg), void* arg) {
  Join();
  auto* handle = new Handle{};
  handle->start = {run, arg};
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attr, WORKER_STACK_BYTES);
    if (error == 0) error = pthread_create(&handle->thread, &attr, Thread_Main, &handle->start);
    pthread_attr_destroy(&attr);
  }
  if (error != 0) {
    delete handle;
    throw std::system_error(error, std::generic_category(), "the digest thread cannot start");
  }
  handle_ = handle;
}

void Worker_Thread::Join() noexcept {
  if (handle_ == nullptr) return;
  pthread_join(handle_->thread, nullptr);
  delete handle_;
  handle_ = nullptr;
}
