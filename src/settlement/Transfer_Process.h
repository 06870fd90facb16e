// SPDX-License-Identifier: Apache-2.0
// Transfer settlement: the fifth batch step. Each transfer card's fares are split between the bus
// and the metro operator by a cumulative proportional rule (Transfer_Groups.h).
#pragma once

#include "platform/Byte_Sink.h"
#include "settlement/Transfer_Groups.h"

// A further consumer of trans_history.txt's bytes as Transfer_Process reads them back (the
// archive's digest of the file); null for none.
extern Byte_Sink* Transfer_History_Tap;

// Reads "trans_history.txt" back into list T and settles each group of consecutive records of one
// card into Total_bus_fee and Total_metro_fee, on the worker pool (Parallel_Settle.h). Throws
// Run_Failure when the file cannot be read back whole.
void Transfer_Process();
