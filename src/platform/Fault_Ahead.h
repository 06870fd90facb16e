// SPDX-License-Identifier: Apache-2.0
// Faults memory in ahead of its use, on threads of its own, while the caller waits for something
// else: the thread that later fills a page then finds it resident instead of stopping on it.
// Where the system cannot fault pages in without writing to them, it does nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/Big_Array.h"
#include "platform/Worker_Thread.h"

class Fault_Ahead {
 public:
  static constexpr int MOST_THREADS = 64;

  Fault_Ahead() = default;
  // Stops the threads still running.
  ~Fault_Ahead() { Stop(); }
  Fault_Ahead(const Fault_Ahead&) = delete;
  Fault_Ahead& operator=(const Fault_Ahead&) = delete;

  // Starts up to `threads` threads (at most MOST_THREADS) that fault in the pages of spans, which
  // must stay allocated until Stop or Join has returned. Starts as many as it can; none when it
  // runs already, or the system offers no way to fault pages in unwritten. Throws std::bad_alloc
  // when memory is short for the list of spans.
  void Start(std::vector<Memory_Span> spans, int threads);
  // Stops the threads once the pieces they are on are faulted in, and waits for them.
  void Stop() noexcept;
  // Waits for the threads to fault in every span.
  void Join() noexcept;

  // Whether pages can be faulted in at all here.
  static bool Supported();

 private:
  static void Run(void* self) noexcept;
  // Faults in piece `piece` of the spans; returns false when there is none.
  bool Fault_Piece(size_t piece) noexcept;

  std::vector<Memory_Span> spans_;
  std::vector<size_t> first_piece_;  // per span, its first piece, then the pieces in all
  std::atomic<size_t> next_piece_{0};
  std::atomic<bool> go_{false};
  std::atomic<bool> stop_{false};
  std::array<Worker_Thread, MOST_THREADS> threads_;
  bool started_ = false;
};
