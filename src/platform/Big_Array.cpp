// SPDX-License-Identifier: Apache-2.0
// Huge-page-advised allocation for large arrays.
#include "platform/Big_Array.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <malloc.h>
#endif

// Hands out raw memory for large arrays, aligned and advised for huge pages from BIG_ALIGNMENT
// upwards and plain below that, and answers questions about the system's pages and free memory. A
// block must be released with Free_Big, which uses the call that pairs with the allocation on each
// platform.
void* Allocate_Big(size_t size) {
  // A request for zero bytes may return null without having failed, which the check below would
  // take for lack of memory.
  if (size == 0) size = 1;
  bool big = size >= BIG_ALIGNMENT;
  // Rounded up to whole multiples of the alignment: 3 MiB becomes 4 MiB.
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

void Return_Pages(void* begin, size_t bytes) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  const uintptr_t page = Page_Bytes();
  char* at = static_cast<char*>(begin);
  auto address = reinterpret_cast<uintptr_t>(at);
  // Rounds the start up and the end down to page borders, so that bytes outside the range are not
  // dropped. With 4096-byte pages, address 10000 and 10000 bytes, the range 12288 to 16384 is
  // given back. The outer remainder leaves an aligned start where it is.
  char* first = at + (page - address % page) % page;
  char* end = at + bytes - (address + bytes) % page;
  // A range without a whole page inside gives first >= end, and nothing is done.
  if (first < end) madvise(first, static_cast<size_t>(end - first), MADV_DONTNEED);
#else
  (void)begin;
  (void)bytes;
#endif
}

size_t Page_Bytes() {
#if defined(__linux__)
  static const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) return static_cast<size_t>(page);
#endif
  return 4096;
}

size_t Free_Memory_Bytes() {
#if defined(__linux__)
  long pages = sysconf(_SC_AVPHYS_PAGES);
  if (pages > 0) return static_cast<size_t>(pages) * Page_Bytes();
#endif
  return 0;
}
