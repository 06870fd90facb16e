// The fee sum of one record list, shared by the two ordinary fare operations.
#pragma once

#include <cstdint>

#include "records/History_Node.h"

// Returns the sum of the fees of the records between header and tailer and adds their number to
// *records. Sums the list's recorded runs (List_Runs.h) on the worker pool when Thread_Count() is
// above 1 and the loader recorded them; the sum is the same either way.
int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records);

// The pool's form of Sum_Fees, whatever Thread_Count() is.
int64_t Parallel_Sum_Fees(const History_Node* header, const History_Node* tailer,
                          long long* records);
