// SPDX-License-Identifier: Apache-2.0
// Transfer settlement: the fifth batch step. Each transfer card's fares are split between the bus
// and the metro operator by a cumulative proportional rule (Transfer_Groups.h).
#pragma once

#include "settlement/Transfer_Groups.h"

// Reads "trans_history.txt" back into list T, in parts read at once on the worker pool, and
// settles each group of consecutive records of one card into Total_bus_fee and Total_metro_fee,
// on the pool (Parallel_Settle.h). Throws Run_Failure when the file cannot be read back whole
// (a failed read is named by its byte offset), or when it is not the file extraction wrote (its
// identity and size, Counts.transfer_file, when extraction wrote it) or changes while it is read.
void Transfer_Process();
