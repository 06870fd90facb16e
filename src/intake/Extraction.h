// SPDX-License-Identifier: Apache-2.0
// What the phases of transfer extraction (HistoryData_Reader_Manager.cpp) hand on to each other:
// how the lists are cut, the scratch area and the moved records.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "batch/Batch_Files.h"
#include "intake/Card_Partition.h"
#include "platform/Big_Array.h"
#include "records/History_Node.h"

// A run of consecutive records of one list (records/List_Runs.h) with its place in examination
// order.
struct Place_Run {
  History_Node* first;
  uint32_t count;
  uint32_t start;  // the place of its first record
  int list;
};

// How the lists are cut: every list's runs in examination order, and the runs joined into groups
// of consecutive runs, each of about Piece_Size records or more.
struct Run_Plan {
  std::vector<Place_Run> runs;
  std::vector<size_t> group_start;  // group g holds runs group_start[g] to group_start[g + 1] - 1
  size_t Groups() const { return group_start.size() - 1; }
};

struct Extraction {
  uint64_t total = 0;                     // records in lists B and M1 to M5
  uint32_t list_end[PAYMENT_FILE_COUNT];  // one past the place of each list's last record
  Buckets buckets;
  // The partition entries (node numbers in bucket order, four bytes a record), each bucket's
  // moved records first once it is classified, then those joined at the area's front; after them
  // the moved records' node numbers in file order; then, once those are placed, the formatted
  // lines in the room left. The records' own scratch is their prev link (Card_Partition.h).
  std::unique_ptr<Big_Array<uint32_t>> area;
  std::vector<Bucket_Moved> moved_of;  // per bucket (Classify_Bucket_Range)
  const uint32_t* moved = nullptr;     // the moved records' node numbers in file order
  size_t moved_count = 0;
};

// Allocates the scratch area for x->total records, not touched: fresh memory is costly to touch,
// so the partition touches the first x->total entries and placement the moved records' array,
// past them only when more than half the records move. Room for twice the records: the joined
// entries and that array.
inline void Allocate_Scratch(Extraction* x) {
  x->area = std::make_unique<Big_Array<uint32_t>>(2 * static_cast<size_t>(x->total) + 1);
}

// Joins segments of area at its front, in order: segment k, the length(k) entries from start(k),
// goes right after those before it, and *joined_at[k] (when joined_at is not null) gets where it
// begins. Each segment starts at or after the entries of those before it, so each moves down,
// over entries already joined or no longer needed: one pass, in order, on one thread. Returns the
// entries joined.
template <typename Start, typename Length>
size_t Join_At_Front(uint32_t* area, size_t segments, Start start, Length length,
                     size_t* joined_at) {
  size_t at = 0;
  for (size_t k = 0; k < segments; ++k) {
    if (joined_at != nullptr) joined_at[k] = at;
    std::memmove(area + at, area + start(k), length(k) * sizeof(uint32_t));
    at += length(k);
  }
  return at;
}
