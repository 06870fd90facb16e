// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Moved_Sort.h"

#include <utility>
#include <vector>

Moved* Sort_Moved(Moved* data, Moved* scratch, size_t n, int key_bits) {
  constexpr int MOST_DIGIT = 13;
  int passes = (key_bits + MOST_DIGIT - 1) / MOST_DIGIT;
  int digit = (key_bits + passes - 1) / passes;
  size_t radix = size_t{1} << digit;
  std::vector<size_t> count(static_cast<size_t>(passes) * radix);
  for (size_t k = 0; k < n; ++k) {
    uint64_t key = Sort_Key_Of(data[k]);
    for (int pass = 0; pass < passes; ++pass) {
      ++count[static_cast<size_t>(pass) * radix + ((key >> (pass * digit)) & (radix - 1))];
    }
  }
  for (int pass = 0; pass < passes; ++pass) {
    int shift = pass * digit;
    size_t* place = count.data() + static_cast<size_t>(pass) * radix;
    if (place[(Sort_Key_Of(data[0]) >> shift) & (radix - 1)] == n) continue;  // one digit value
    size_t sum = 0;
    for (size_t d = 0; d < radix; ++d) {
      size_t here = place[d];
      place[d] = sum;
      sum += here;
    }
    for (size_t k = 0; k < n; ++k)
      scratch[place[(Sort_Key_Of(data[k]) >> shift) & (radix - 1)]++] = data[k];
    std::swap(data, scratch);
  }
  return data;
}
