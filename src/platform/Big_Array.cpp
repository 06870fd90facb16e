// SPDX-License-Identifier: Apache-2.0
// Huge-page-advised allocation for large arrays.
#include "platform/Big_Array.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <malloc.h>
#endif

void* Allocate_Big(size_t size) {
  if (size == 0) size = 1;
  bool big = size >= BIG_ALIGNMENT;
  size_t rounded = big ? (size + BIG_ALIGNMENT - 1) / BIG_ALIGNMENT * BIG_ALIGNMENT : size;
#ifdef _WIN32
  void* block = _aligned_malloc(rounded, big ? BIG_ALIGNMENT : alignof(std::max_align_t));
#else
  void* block = big ? std::aligned_alloc(BIG_ALIGNMENT, rounded) : std::malloc(size);
#endif
  if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Far fewer page faults and TLB misses when a large array is first touched.
  if (big) madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void Free_Big(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}
