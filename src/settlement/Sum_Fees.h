// SPDX-License-Identifier: Apache-2.0
// The fee sum of one record list, shared by the two ordinary fare operations.
#pragma once

#include <cstdint>

#include "records/History_Node.h"

// Returns the sum of the fees of the records between header and tailer and adds their number to
// *records. Sums the list's recorded runs (List_Runs.h) on the worker pool when the loader
// recorded them, else in one walk (cutting the list would take a walk of its own); the sum is the
// same either way.
int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records);

// Sum_Fees over the list's runs on the pool, recorded or not.
int64_t Parallel_Sum_Fees(const History_Node* header, const History_Node* tailer,
                          long long* records);
