// SPDX-License-Identifier: Apache-2.0
// Faulting memory in ahead of its use, with madvise(MADV_POPULATE_WRITE): the kernel makes the
// pages resident and writable as a write would, without changing what they hold.
#include "platform/Fault_Ahead.h"

#include <algorithm>
#include <exception>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// The memory a thread faults in at a time: one huge page. A stop waits for at most one piece.
constexpr size_t PIECE_BYTES = size_t{2} << 20;

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
bool Populate(char* begin, size_t bytes) {
  // madvise wants a page-aligned start: the page holding begin is faulted in whole.
  size_t skew = reinterpret_cast<uintptr_t>(begin) % Page_Bytes();
  return madvise(begin - skew, bytes + skew, MADV_POPULATE_WRITE) == 0;
}
#else
bool Populate(char*, size_t) { return false; }
#endif

}  // namespace

bool Fault_Ahead::Supported() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // An empty range: the kernel checks the advice, and refuses one it does not know (before 5.14).
  return madvise(nullptr, 0, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

void Fault_Ahead::Start(std::vector<Memory_Span> spans, int threads) {
  if (started_ || threads < 1 || !Supported()) return;
  spans_ = std::move(spans);
  first_piece_.assign(1, 0);
  for (const Memory_Span& span : spans_) {
    first_piece_.push_back(first_piece_.back() + (span.bytes + PIECE_BYTES - 1) / PIECE_BYTES);
  }
  next_piece_ = 0;
  stop_ = false;
  started_ = true;
  threads = std::min({threads, MOST_THREADS, static_cast<int>(first_piece_.back())});
  go_ = false;
  try {
    for (int t = 0; t < threads; ++t) threads_[t].Start(Run, this);
  } catch (const std::exception&) {
    // Threads or memory are short: the threads started share every piece between them.
  }
  // The threads start faulting once all are made: a thread is made under the lock of the address
  // space that faulting takes too, so making one beside faulting ones waits for their pieces.
  go_ = true;
  go_.notify_all();
}

void Fault_Ahead::Stop() noexcept {
  stop_ = true;
  Join();
}

void Fault_Ahead::Join() noexcept {
  for (Worker_Thread& thread : threads_) thread.Join();
  started_ = false;
}

void Fault_Ahead::Run(void* self) noexcept {
  auto* ahead = static_cast<Fault_Ahead*>(self);
  ahead->go_.wait(false);
  while (!ahead->stop_.load(std::memory_order_relaxed)) {
    if (!ahead->Fault_Piece(ahead->next_piece_.fetch_add(1, std::memory_order_relaxed))) return;
  }
}

bool Fault_Ahead::Fault_Piece(size_t piece) noexcept {
  if (piece >= first_piece_.back()) return false;
  size_t s = static_cast<size_t>(std::upper_bound(first_piece_.begin(), first_piece_.end(), piece) -
                                 first_piece_.begin() - 1);
  const Memory_Span& span = spans_[s];
  size_t offset = (piece - first_piece_[s]) * PIECE_BYTES;
  // A failure (memory short) leaves the pages to be faulted in when they are first used.
  Populate(span.begin + offset, std::min(PIECE_BYTES, span.bytes - offset));
  return true;
}
