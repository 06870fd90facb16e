// SPDX-License-Identifier: Apache-2.0
// The worker pool: every task runs once on a thread of the count, and a failing task's exception
// reaches the caller, the lowest failing task's whatever the thread count.
#include "platform/Worker_Pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Swaps.h"

namespace {

// Runs counting and throwing tasks through the pool at several thread counts, then checks the
// settings that size the work. Tasks may run at the same time, so those that record across threads
// do it in atomics, which the tests read once the run call has returned or thrown. The thread
// count and the piece limit outlive the call that sets them, so a test that changes the limit sets
// it back to 0.
TEST(WorkerPool, RunsEveryTaskOnceOnAThreadOfTheCount) {
  for (int threads : {1, 2, 3, 8}) {
    // Covers no tasks at all, fewer tasks than threads (7 on 8) and far more tasks than threads.
    for (size_t tasks : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1000}}) {
      Thread_Count_Swap swap(threads);
      std::vector<std::atomic<int>> runs(tasks);
      // Goes only from true to false, so the order in which threads store to it does not matter.
      std::atomic<bool> worker_in_range{true};
      auto task = [&](size_t k, int worker) {
        runs[k].fetch_add(1);
        if (worker < 0 || worker >= threads) worker_in_range = false;
      };
      Run_Tasks(tasks, task);
      for (size_t k = 0; k < tasks; ++k) {
        EXPECT_EQ(runs[k].load(), 1) << "task " << k << " of " << tasks << ", threads " << threads;
      }
      EXPECT_TRUE(worker_in_range.load()) << threads << " threads";
    }
  }
}

TEST(WorkerPool, OneThreadRunsTheTasksInOrderOnTheCaller) {
  Thread_Count_Swap swap(1);
  // A plain vector is enough here because with a count of 1 no two tasks run at once.
  std::vector<size_t> order;
  auto task = [&](size_t k, int worker) {
    EXPECT_EQ(worker, 0);
    order.push_back(k);
  };
  Run_Tasks(5, task);
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, RethrowsTheLowestFailingTasksException) {
  for (int threads : {1, 2, 4}) {
    Thread_Count_Swap swap(threads);
    auto task = [](size_t k, int) {
      // Tasks 37 and 38 are neighbours, so on several threads either may throw first. The pool has
      // to choose by task number, not by time.
      if (k == 37 || k == 38 || k == 900) throw std::runtime_error("task " + std::to_string(k));
    };
    try {
      Run_Tasks(1000, task);
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 37") << threads << " threads";
    }
    // The pool works on after a failure.
    std::atomic<size_t> sum{0};
    auto add = [&](size_t k, int) { sum += k; };
    Run_Tasks(100, add);
    // 0 + 1 + ... + 99 = 4950; tasks skipped because of the earlier failure would lower the sum.
    EXPECT_EQ(sum.load(), 4950u);
  }
}

TEST(WorkerPool, BesideRunsOnceOnTheCallerWhileEveryTaskRuns) {
  for (int threads : {1, 2, 4}) {
    Thread_Count_Swap swap(threads);
    std::vector<std::atomic<int>> runs(300);
    int beside_calls = 0;
    // beside_thread starts as the id of no thread, so it cannot equal caller unless beside has
    // run.
    std::thread::id caller = std::this_thread::get_id(), beside_thread;
    auto task = [&](size_t k, int) { runs[k].fetch_add(1); };
    auto beside = [&] {
      ++beside_calls;
      beside_thread = std::this_thread::get_id();
    };
    Run_Tasks_Beside(runs.size(), task, beside);
    EXPECT_EQ(beside_calls, 1) << threads << " threads";
    EXPECT_EQ(beside_thread, caller) << threads << " threads";
    for (size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 1) << "task " << k;
  }
}

TEST(WorkerPool, BesidesExceptionComesAfterEveryTaskAndATasksComesFirst) {
  for (int threads : {1, 2, 4}) {
    Thread_Count_Swap swap(threads);
    std::atomic<size_t> done{0};
    auto task = [&](size_t, int) { done.fetch_add(1); };
    auto beside = [] { throw std::runtime_error("beside"); };
    try {
      Run_Tasks_Beside(200, task, beside);
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "beside");
      // The exception must wait for all 200 tasks: they hold a reference to done, which a task
      // still running could use after its scope ends.
      EXPECT_EQ(done.load(), 200u) << threads << " threads";
    }
    auto failing = [](size_t k, int) {
      if (k == 150) throw std::runtime_error("task");
    };
    try {
      // Both sides throw, but only one exception can reach the caller. The task's wins, even if
      // beside threw earlier.
      Run_Tasks_Beside(200, failing, beside);
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task") << threads << " threads";
    }
  }
}

TEST(WorkerPool, ThreadCountIsAtLeastOne) {
  Thread_Count_Swap swap(0);
  EXPECT_EQ(Thread_Count(), 1);
  Set_Thread_Count(-5);
  EXPECT_EQ(Thread_Count(), 1);
  EXPECT_GE(Hardware_Threads(), 1);
}

TEST(WorkerPool, PieceSizeIsTheNormalOneUnlessATestSetASmallerLimit) {
  EXPECT_EQ(Piece_Size(4096), 4096u);
  Set_Piece_Limit(7);
  EXPECT_EQ(Piece_Size(4096), 7u);
  // The limit is only an upper bound: with 7 set, a normal size of 3 stays 3.
  EXPECT_EQ(Piece_Size(3), 3u);
  // 0 means no limit, not pieces of size 0.
  Set_Piece_Limit(0);
  EXPECT_EQ(Piece_Size(4096), 4096u);
}

TEST(WorkerPool, OnePieceOnlyOnOneThreadWithoutAPieceLimit) {
  struct Case {
    int threads;
    size_t piece_limit;
    bool one_piece;
  };
  // One piece needs both one thread and no limit; a limit of 3 splits the work even on a single
  // thread.
  for (const Case& c :
       {Case{1, 0, true}, Case{2, 0, false}, Case{1, 3, false}, Case{4, 3, false}}) {
    Set_Thread_Count(c.threads);
    Set_Piece_Limit(c.piece_limit);
    EXPECT_EQ(One_Piece(), c.one_piece) << c.threads << " threads, limit " << c.piece_limit;
  }
  // The loop sets both values directly, so they are put back by hand for the tests that run later
  // in this process.
  Set_Piece_Limit(0);
  Set_Thread_Count(Hardware_Threads());
}

}  // namespace
