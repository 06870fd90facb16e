// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// Counting line feeds, sixteen bytes at a time where SSE2 is there (every x86-64 processor).
#include "records/Line_Feeds.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

size_t Count_Line_Feeds_Portable(const char* p, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

#ifdef __SSE2__
size_t Count_Line_Feeds(const char* p, size_t n) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  size_t count = 0, i = 0;
  while (n - i >= 16) {
    // Each byte lane counts its line feeds for at most 255 blocks, then the lanes are summed.
    size_t blocks = std::min<size_t>((n - i) / 16, 255);
    __m128i lanes = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b, i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, line_feed));  // a match is -1
    }
    // Two sums of eight lanes, each at most 2040: in the low 16 bits of each half.
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
  return count + Count_Line_Feeds_Portable(p + i, n - i);
}
#else
size_t Count_Line_Feeds(const char* p, size_t n) { return Count_Line_Feeds_Portable(p, n); }
#endif
