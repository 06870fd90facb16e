// SPDX-License-Identifier: Apache-2.0
// The first phases of transfer extraction on the worker pool, each cut into pieces of Piece_Size
// records (or buckets) that run on any thread, with the same result at every thread count: the
// cut of the lists, the partition, the classification and the placement of the moved records.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstdint>
#include <vector>

#include "intake/Extraction.h"

// Cuts the six lists into runs and groups, and sets x->total and x->list_end. Throws Run_Failure
// when the lists hold more than MOST_RECORDS records.
Run_Plan Plan_Runs(Extraction* x);

// Chooses x's buckets, allocates its scratch area and partitions the records into the buckets by
// card hash (node numbers), each bucket in examination order, with each record's place in its
// node's prev link. The lists' prev links are extraction's scratch from here until
// Parallel_Release_Moved, or Restore_Prev_Links after a failure.
void Partition(Extraction* x, const Run_Plan& plan);

// Marks the records of the transfer cards in their nodes (Card_Partition.h), puts each bucket's
// moved records first in its entries, and sets x->moved_count and x->moved_of. Returns the
// number of those cards, and in *group_lines, per group of plan, the lines of the cards whose
// trigger record is in it.
long long Classify(Extraction* x, const Run_Plan& plan, std::vector<uint64_t>* group_lines);

// Puts the moved records' node numbers in file order in x's area (x->moved), after the first
// x->moved_count entries, which are free from then on.
void Place_Moved(Extraction* x, const Run_Plan& plan, const std::vector<uint64_t>& group_lines);

// Sets every record's prev link from the next links, as they were before the partition: after a
// failure, so that the lists are as they were.
void Restore_Prev_Links();
