// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Moved_Sort.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "intake/Count_Places.h"
#include "platform/Worker_Pool.h"

namespace {

constexpr size_t SORT_PIECE = size_t{1} << 16;  // records a piece of one pass holds

// One pass of the sort: the records from `from` go to `to` by their digit at shift.
struct Sort_Pass {
  const Moved* from;
  Moved* to;
  size_t n;
  size_t piece;
  int shift;
  uint64_t mask;  // radix - 1
  size_t radix;
  std::vector<uint32_t> place;  // per piece, radix counts, then the piece's first place per digit
  std::vector<uint32_t> next;   // per digit, its records, then its next place, in Lay_Out

  size_t Pieces() const { return (n + piece - 1) / piece; }
  size_t Digit(const Moved& m) const { return (Sort_Key_Of(m) >> shift) & mask; }

  void Count(size_t k) {
    uint32_t* count = place.data() + k * radix;
    std::fill(count, count + radix, 0u);
    size_t end = std::min(n, (k + 1) * piece);
    for (size_t i = k * piece; i < end; ++i) ++count[Digit(from[i])];
  }

  // Turns the counts into places: digit by digit, piece by piece within each. Reads the counts
  // piece by piece, in memory order. Returns false, leaving the records where they are, when
  // every record has the same digit.
  bool Lay_Out() {
    size_t pieces = Pieces();
    next.assign(radix, 0);
    for (size_t k = 0; k < pieces; ++k) {
      const uint32_t* count = place.data() + k * radix;
      for (size_t d = 0; d < radix; ++d) next[d] += count[d];
    }
    if (next[Digit(from[0])] == n) return false;
    uint32_t sum = 0;
    for (size_t d = 0; d < radix; ++d) {
      uint32_t here = next[d];
      next[d] = sum;
      sum += here;
    }
    Counts_To_Places(place.data(), pieces, radix, next.data());
    return true;
  }

  void Scatter(size_t k) {
    uint32_t* at = place.data() + k * radix;
    size_t end = std::min(n, (k + 1) * piece);
    for (size_t i = k * piece; i < end; ++i) to[at[Digit(from[i])]++] = from[i];
  }
};

}  // namespace

Moved* Sort_Moved(Moved* data, Moved* scratch, size_t n, int key_bits) {
  constexpr int MOST_DIGIT = 13;
  int passes = (key_bits + MOST_DIGIT - 1) / MOST_DIGIT;
  int digit = (key_bits + passes - 1) / passes;
  Sort_Pass pass;
  pass.n = n;
  pass.piece = One_Piece() ? n : Piece_Size(SORT_PIECE);
  pass.radix = size_t{1} << digit;
  pass.mask = pass.radix - 1;
  pass.place.resize(pass.Pieces() * pass.radix);
  auto count = [&pass](size_t k, int) { pass.Count(k); };
  auto scatter = [&pass](size_t k, int) { pass.Scatter(k); };
  for (int p = 0; p < passes; ++p) {
    pass.from = data;
    pass.to = scratch;
    pass.shift = p * digit;
    Run_Tasks(pass.Pieces(), count);
    if (!pass.Lay_Out()) continue;
    Run_Tasks(pass.Pieces(), scatter);
    std::swap(data, scratch);
  }
  return data;
}
