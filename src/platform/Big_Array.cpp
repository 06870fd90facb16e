// Huge-page-advised allocation for large arrays.
#include "platform/Big_Array.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

void* Allocate_Big(size_t size) {
  void* block = nullptr;
#ifdef MADV_HUGEPAGE
  constexpr size_t HUGE_PAGE = size_t{2} << 20;
  if (size >= HUGE_PAGE) {
    // Far fewer page faults and TLB misses when a large array is first touched.
    size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    block = std::aligned_alloc(HUGE_PAGE, rounded);
    if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
  }
#endif
  if (block == nullptr) block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Free_Big(void* block) { std::free(block); }
