// SPDX-License-Identifier: Apache-2.0
// A large array of plain values, left uninitialised and placed on huge pages where the system
// offers them: the batch's per-record scratch arrays, which are written before they are read.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

// A huge page: the alignment of every large block.
constexpr size_t BIG_ALIGNMENT = size_t{2} << 20;

// A range of memory: bytes bytes from begin.
struct Memory_Span {
  char* begin;
  size_t bytes;
};

// Returns size bytes of memory, aligned to BIG_ALIGNMENT when size is at least that, or throws
// std::bad_alloc.
void* Allocate_Big(size_t size);
// Releases memory from Allocate_Big.
void Free_Big(void* block);
// Gives the pages wholly inside [begin, begin + bytes) of a block from Allocate_Big back to the
// system: the memory stays allocated, and reads as zero once touched again. Does nothing where
// the system offers no way to.
void Return_Pages(void* begin, size_t bytes);

// Returns the size of the system's memory pages (4096 where it does not say).
size_t Page_Bytes();

// Returns the bytes of memory the system has free now, or 0 where it does not say.
size_t Free_Memory_Bytes();

template <typename T>
class Big_Array {
  static_assert(std::is_trivially_copyable_v<T>, "Big_Array holds plain values");

 public:
  explicit Big_Array(size_t n) : data_(static_cast<T*>(Allocate_Big(n * sizeof(T)))), size_(n) {}
  ~Big_Array() { Free_Big(data_); }
  Big_Array(const Big_Array&) = delete;
  Big_Array& operator=(const Big_Array&) = delete;

  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  size_t size() const { return size_; }

 private:
  T* data_;
  size_t size_;
};
