// SPDX-License-Identifier: Apache-2.0
// The last phases of transfer extraction on the worker pool: the moved records' lines written in
// file order, and the moved records released.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include "intake/Extraction.h"
#include "platform/Output_File.h"

// Writes the lines of x's moved records, formatted on the pool, through out in file order, with
// the same calls to out as a line-by-line write. Throws Run_Failure when out fails.
void Parallel_Write_Lines(Extraction* x, Output_File* out);

// Releases the moved records, those marked in their nodes: each run's kept records are linked up
// on the pool and its moved ones listed, then the runs are joined, and the moved records go back
// to the node pool listed in list order, in x's scratch area, which the pool keeps until they are
// taken (Release_Listed). Counts what each list gave up and records the runs of the records left.
void Parallel_Release_Moved(const Run_Plan& plan, Extraction* x);
