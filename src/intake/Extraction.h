// SPDX-License-Identifier: Apache-2.0
// What the phases of transfer extraction (HistoryData_Reader_Manager.cpp) hand on to each other:
// how the lists are cut, the scratch area and the moved records.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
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
