// SPDX-License-Identifier: Apache-2.0
// The batch's worker threads. A step that can split its work into independent tasks hands them to
// Run_Tasks; the tasks run on the calling thread and on up to Thread_Count() - 1 workers, and the
// call returns when all are done, so each step still completes before the next begins.
// Contract for tasks: what a task computes must not depend on which thread runs it or when, so
// that every thread count gives the same bytes; a task keeps its stack use small (the workers'
// stacks are POOL_STACK_BYTES); Run_Tasks is called from one thread only and never from a task.
#pragma once

#include <cstddef>

// The stack of each worker thread: small, so that a run held to a small address space can have
// its workers, and ample for tasks that keep their data on the heap.
constexpr size_t POOL_STACK_BYTES = size_t{512} << 10;

// Returns the hardware threads this process may run on (its CPU affinity), at least 1.
int Hardware_Threads();

// Sets the threads the batch steps use, the calling thread included: 1 runs every task on the
// calling thread, in task order, and starts no worker. Values below 1 count as 1. Takes effect at
// the next Run_Tasks; workers already started beyond the count stay idle.
void Set_Thread_Count(int threads);
// Returns the count Set_Thread_Count set (Hardware_Threads() until then).
int Thread_Count();

// Calls run(arg, task, worker) once for every task from 0 to tasks - 1 and returns when every call
// has returned. worker, from 0 to Thread_Count() - 1, names the thread running the call (0 is the
// calling thread), so that a task can use scratch space of its thread's own. Tasks are handed out
// in increasing order. When calls throw, the tasks after the lowest one that threw may be
// skipped, and that lowest task's exception is rethrown here: the same one whatever the thread
// count, when the tasks fail the same way. Starting a worker that the system refuses only leaves
// fewer threads at work. With one task, or one thread, every call runs on the calling thread.
void Run_Tasks(size_t tasks, void (*run)(void* arg, size_t task, int worker), void* arg);

// Run_Tasks, while the calling thread first calls beside(beside_arg): the workers start on the
// tasks at once and the caller joins them when beside returns, so that it can, say, read the next
// window of a file while this one is parsed. beside must not touch what the tasks touch. When
// beside throws, its exception is rethrown once every task is done, unless a task's is rethrown.
void Run_Tasks_Beside(size_t tasks, void (*run)(void* arg, size_t task, int worker), void* arg,
                      void (*beside)(void* beside_arg), void* beside_arg);

// How a step cuts its work: into pieces of Piece_Size(normal) bytes or records, a size that never
// depends on the thread count, so that the pieces, and with them every output byte, are the same
// whatever the count. Returns normal, or the smaller limit a test set, so that a small batch is cut
// into many pieces too.
size_t Piece_Size(size_t normal);
// Sets the limit Piece_Size applies (tests only); 0 removes it.
void Set_Piece_Limit(size_t most);

// Returns true when a step should take its whole work as one piece: the tasks would all run on
// the calling thread, in order, and no test set a piece limit. A step's result never depends on
// how it is cut, and one piece spares the work of laying pieces out and combining them (a count
// walk before the work, a replay or a copy after it).
bool One_Piece();

// Run_Tasks for a callable task(size_t task, int worker).
template <typename Task>
void Run_Tasks(size_t tasks, Task& task) {
  Run_Tasks(
      tasks, [](void* arg, size_t k, int worker) { (*static_cast<Task*>(arg))(k, worker); }, &task);
}

// Run_Tasks_Beside for a callable task(size_t task, int worker) and a callable beside().
template <typename Task, typename Beside>
void Run_Tasks_Beside(size_t tasks, Task& task, Beside& beside) {
  Run_Tasks_Beside(
      tasks, [](void* arg, size_t k, int worker) { (*static_cast<Task*>(arg))(k, worker); }, &task,
      [](void* arg) { (*static_cast<Beside*>(arg))(); }, &beside);
}
