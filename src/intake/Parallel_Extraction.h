// The first phases of transfer extraction on the worker pool, each cut into pieces of Piece_Size
// records (or buckets) that run on any thread, with the same result at every thread count: the
// cut of the lists, the partition, the classification and the collection of the moved records.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include "intake/Extraction.h"

// Cuts the six lists into runs and groups, and sets x->total and x->list_end. Throws Run_Failure
// when the lists hold more than MOST_RECORDS records.
Run_Plan Plan_Runs(Extraction* x);

// Chooses x's buckets, allocates its scratch area and partitions the records into the buckets by
// card hash, each bucket in examination order, with each record's place in its node.
void Partition(Extraction* x, const Run_Plan& plan);

// Marks every record of a transfer card with its card's trigger place (Card_Partition.h). Returns
// the number of those cards.
long long Classify(Extraction* x);

// Collects the moved records over the partition entries, in examination order, and sorts them
// into file order (x->moved, x->moved_count).
void Collect_Moved(Extraction* x, const Run_Plan& plan);
