// SPDX-License-Identifier: Apache-2.0
// The worker pool on POSIX threads (winpthreads in the mingw-w64 build), started on first use and
// kept for the process.
#include "platform/Worker_Pool.h"

#include <pthread.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// No run needs more; the workers' handles then fit a fixed array, taken without allocating.
constexpr int MAX_THREADS = 256;
constexpr size_t NO_TASK = SIZE_MAX;

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;  // workers wait here for the next batch of tasks
  std::condition_variable done;  // the caller waits here for the workers to finish it
  uint64_t generation = 0;       // counts the batches handed out
  void (*run)(void*, size_t, int) = nullptr;
  void* arg = nullptr;
  size_t tasks = 0;
  int taking_part = 0;  // workers 1 to taking_part work on the current batch
  int busy = 0;         // of those, the ones not yet finished with it
  std::atomic<size_t> next_task{0};
  std::atomic<size_t> lowest_failed{NO_TASK};  // tasks after it are skipped
  std::exception_ptr failure;                  // the exception of lowest_failed
  int started = 0;                             // workers started, numbered 1 to started
  pthread_t threads[MAX_THREADS];
  // The last batch each worker saw, by worker number: set when it is started, so that a worker
  // started for a batch takes part in it.
  uint64_t seen[MAX_THREADS + 1];
  int numbers[MAX_THREADS + 1];  // each worker's number, which its thread is started with
};

// Never destroyed: the workers wait on it until the process ends.
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

int thread_count = 0;    // 0 until Set_Thread_Count: Hardware_Threads()
size_t piece_limit = 0;  // 0: none

// Runs tasks of the current batch until none is left, as thread `worker`.
void Work(Pool& pool, int worker) {
  for (;;) {
    size_t task = pool.next_task.fetch_add(1);
    if (task >= pool.tasks) return;
    if (task > pool.lowest_failed.load()) continue;
    try {
      pool.run(pool.arg, task, worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(pool.mutex);
      if (task < pool.lowest_failed.load()) {
        pool.lowest_failed.store(task);
        pool.failure = std::current_exception();
      }
    }
  }
}

void* Worker_Main(void* number) {
  Pool& pool = The_Pool();
  int worker = *static_cast<const int*>(number);
  std::unique_lock<std::mutex> lock(pool.mutex);
  uint64_t& seen = pool.seen[worker];
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.generation != seen; });
    seen = pool.generation;
    if (worker > pool.taking_part) continue;
    lock.unlock();
    Work(pool, worker);
    lock.lock();
    if (--pool.busy == 0) pool.done.notify_one();
  }
}

// Starts workers until `wanted` run, or the system refuses one. Called with the mutex held.
void Start_Workers(Pool& pool, int wanted) {
  while (pool.started < wanted) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    int error = pthread_attr_setstacksize(&attr, POOL_STACK_BYTES);
    int id = pool.started + 1;
    pool.seen[id] = pool.generation;
    pool.numbers[id] = id;
    if (error == 0) {
      error = pthread_create(&pool.threads[pool.started], &attr, Worker_Main, &pool.numbers[id]);
    }
    pthread_attr_destroy(&attr);
    if (error != 0) return;
    ++pool.started;
  }
}

}  // namespace

int Hardware_Threads() {
  int threads = 0;
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) threads = CPU_COUNT(&set);
#endif
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(threads, 1, MAX_THREADS);
}

void Set_Thread_Count(int threads) { thread_count = std::clamp(threads, 1, MAX_THREADS); }

int Thread_Count() {
  if (thread_count == 0) thread_count = Hardware_Threads();
  return thread_count;
}

size_t Piece_Size(size_t normal) {
  return piece_limit != 0 && piece_limit < normal ? piece_limit : normal;
}

void Set_Piece_Limit(size_t most) { piece_limit = most; }

bool One_Piece() { return Thread_Count() == 1 && piece_limit == 0; }

namespace {

// Calls beside(arg) when it is given, and keeps what it throws in *failure.
void Call_Beside(void (*beside)(void*), void* arg, std::exception_ptr* failure) {
  if (beside == nullptr) return;
  try {
    beside(arg);
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace

void Run_Tasks_Beside(size_t tasks, void (*run)(void* arg, size_t task, int worker), void* arg,
                      void (*beside)(void* beside_arg), void* beside_arg) {
  std::exception_ptr beside_failure;
  size_t threads = std::min(static_cast<size_t>(Thread_Count()), tasks);
  if (threads <= 1) {
    Call_Beside(beside, beside_arg, &beside_failure);
    for (size_t task = 0; task < tasks; ++task) run(arg, task, 0);
    if (beside_failure) std::rethrow_exception(beside_failure);
    return;
  }
  Pool& pool = The_Pool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  Start_Workers(pool, static_cast<int>(threads) - 1);
  pool.run = run;
  pool.arg = arg;
  pool.tasks = tasks;
  pool.next_task.store(0);
  pool.lowest_failed.store(NO_TASK);
  pool.failure = nullptr;
  pool.taking_part = std::min(pool.started, static_cast<int>(threads) - 1);
  pool.busy = pool.taking_part;
  ++pool.generation;
  lock.unlock();
  pool.wake.notify_all();
  Call_Beside(beside, beside_arg, &beside_failure);
  Work(pool, 0);
  lock.lock();
  pool.done.wait(lock, [&] { return pool.busy == 0; });
  std::exception_ptr failure = pool.failure;
  pool.failure = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
  if (beside_failure) std::rethrow_exception(beside_failure);
}

void Run_Tasks(size_t tasks, void (*run)(void* arg, size_t task, int worker), void* arg) {
  Run_Tasks_Beside(tasks, run, arg, nullptr, nullptr);
}
