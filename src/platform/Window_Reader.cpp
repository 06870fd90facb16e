// SPDX-License-Identifier: Apache-2.0
// Window reading with Line_Reader's reads.
#include "platform/Window_Reader.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/Line_Reader.h"

namespace {

// The buffers of readers that ended, the larger first, for the next reader to take. Built in
// static storage on first use and never destroyed: keeping and taking a buffer allocates nothing,
// and a reader may end at any time, the process's exit included. (Not constinit: std::mutex has
// no constant constructor in every C++ library the program is built with.)
struct Kept_Buffers {
  std::mutex mutex;
  char* buffer[2] = {nullptr, nullptr};
  size_t capacity[2] = {0, 0};

  void Order() {
    if (capacity[0] < capacity[1]) {
      std::swap(buffer[0], buffer[1]);
      std::swap(capacity[0], capacity[1]);
    }
  }
};
alignas(Kept_Buffers) unsigned char kept_storage[sizeof(Kept_Buffers)];

Kept_Buffers& Kept() {
  static Kept_Buffers* const kept = new (kept_storage) Kept_Buffers;
  return *kept;
}

// Swaps *buffer (of *capacity bytes) with a kept buffer when that holds more.
void Swap_For_Kept(std::unique_ptr<char[]>* buffer, size_t* capacity) {
  Kept_Buffers& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  for (int i = 0; i < 2; ++i) {
    if (kept.capacity[i] > *capacity) {
      char* taken = kept.buffer[i];
      kept.buffer[i] = buffer->release();
      buffer->reset(taken);
      std::swap(kept.capacity[i], *capacity);
      kept.Order();
      return;
    }
  }
}

// Returns the end of the last line feed among the n bytes at p (the place after it), or null.
const char* After_Last_Line_Feed(const char* p, size_t n) {
  while (n > 0) {
    if (p[n - 1] == '\n') return p + n;
    --n;
  }
  return nullptr;
}

}  // namespace

Window_Reader::Window_Reader(size_t max_line, size_t read_size, size_t window_reads)
    : max_line_(max_line),
      read_size_(read_size),
      most_reads_(window_reads),
      capacity_(read_size + max_line + 1) {}

void Free_Kept_Windows() {
  Kept_Buffers& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  for (int i = 0; i < 2; ++i) {
    delete[] kept.buffer[i];
    kept.buffer[i] = nullptr;
    kept.capacity[i] = 0;
  }
}

std::vector<Memory_Span> Set_Aside_Windows(size_t max_line, size_t read_size, size_t window_reads) {
  size_t capacity = window_reads * read_size + max_line + 1;
  Kept_Buffers& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  std::vector<Memory_Span> spans;
  for (int i = 0; i < 2; ++i) {
    if (kept.capacity[i] >= capacity) continue;
    char* buffer = new char[capacity + LINE_READER_SLACK];
    delete[] kept.buffer[i];
    kept.buffer[i] = buffer;
    kept.capacity[i] = capacity;
    spans.push_back({buffer, capacity + LINE_READER_SLACK});
  }
  kept.Order();
  return spans;
}

Window_Reader::~Window_Reader() {
  Kept_Buffers& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  // Each buffer of this reader takes the place of a smaller kept one, which it frees.
  for (int b = 0; b < 2; ++b) {
    int smaller = kept.capacity[0] <= kept.capacity[1] ? 0 : 1;
    if (buffer_capacity_[b] > kept.capacity[smaller]) {
      delete[] kept.buffer[smaller];
      kept.buffer[smaller] = buffer_[b].release();
      kept.capacity[smaller] = buffer_capacity_[b];
    }
  }
  kept.Order();
}

bool Window_Reader::Open(const std::string& path) {
  path_ = path;
  file_ = Open_Regular_Read(path, &error_, &missing_);
  if (file_ != nullptr && !file_->Identity(&opened_, &error_)) file_.reset();
  return file_ != nullptr;
}

bool Window_Reader::Unchanged() {
  File_Identity now, named;
  std::string reason;
  if (!file_->Identity(&now, &reason) || !The_Disk->Path_Identity(path_, &named, &reason)) {
    error_ = "cannot be checked once it was read: " + reason;
    return false;
  }
  if (now == opened_ && named == opened_ && bytes_read_ == opened_.size) return true;
  error_ = "changed while it was read";
  return false;
}

void Window_Reader::Fill() {
  size_t carry = fill_ - lines_end_;
  if (carry > max_line_ + 1) carry = max_line_ + 1;
  // A file that fills its window gets a window four times as large next, up to its most reads: a
  // small file costs no more memory than Line_Reader's buffer.
  size_t reads = (capacity_ - max_line_ - 1) / read_size_;
  if (fill_ + read_size_ > capacity_ && reads < most_reads_) {
    size_t more = reads * 4 < most_reads_ ? reads * 4 : most_reads_;
    capacity_ = more * read_size_ + max_line_ + 1;
  }
  int next = current_ ^ 1;
  if (buffer_capacity_[next] < capacity_) Swap_For_Kept(&buffer_[next], &buffer_capacity_[next]);
  if (buffer_capacity_[next] < capacity_) {
    // Not zeroed: the kernel zeroes its pages as the reads first fill them.
    buffer_[next].reset(new char[capacity_ + LINE_READER_SLACK]);
    buffer_capacity_[next] = capacity_;
  }
  char* buffer = buffer_[next].get();
  if (carry > 0) std::memcpy(buffer, buffer_[current_].get() + lines_end_, carry);
  current_ = next;
  fill_ = carry;
  fresh_begin_ = carry;
  lines_end_ = 0;
  while (!eof_ && !failed_) {
    // Line_Reader keeps the unfinished line in its buffer (at most max_line bytes of it) and
    // reads into the rest.
    size_t want = read_size_ - (tail_ < max_line_ ? tail_ : max_line_);
    if (fill_ + want > capacity_) break;
    long long got = file_->Read(buffer + fill_, want, &error_);
    if (got < 0) {
      failed_ = true;
    } else if (got == 0) {
      eof_ = true;
    } else {
      auto n = static_cast<size_t>(got);
      const char* after = After_Last_Line_Feed(buffer + fill_, n);
      tail_ = after != nullptr ? static_cast<size_t>(buffer + fill_ + n - after) : tail_ + n;
      fill_ += n;
      bytes_read_ += got;
    }
  }
  if (eof_) {
    lines_end_ = fill_;
  } else {
    const char* after = After_Last_Line_Feed(buffer + carry, fill_ - carry);
    lines_end_ = after != nullptr ? static_cast<size_t>(after - buffer) : 0;
  }
  std::memset(buffer + fill_, 0, LINE_READER_SLACK);
}
