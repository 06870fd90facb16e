// SPDX-License-Identifier: Apache-2.0
// Per-piece counts turned into per-piece places, for the threaded partition and sort: each piece
// then writes its records of one column (a bucket, a digit) from its own place on, after those of
// the pieces before it, so that the result keeps the pieces' order.
#pragma once

#include <cstddef>
#include <cstdint>

// table holds `rows` rows of `columns` counts, one row per piece in order, and next[c] is where
// column c's records begin. Replaces each count by its piece's first place in the column and
// leaves next[c] one past the column's last place.
inline void Counts_To_Places(uint32_t* table, size_t rows, size_t columns, uint32_t* next) {
  for (size_t r = 0; r < rows; ++r) {
    uint32_t* at = table + r * columns;
    for (size_t c = 0; c < columns; ++c) {
      uint32_t here = at[c];
      at[c] = next[c];
      next[c] += here;
    }
  }
}
