// SPDX-License-Identifier: Apache-2.0
// The last phases of transfer extraction on the worker pool: the moved records' lines written in
// file order, and the moved records released.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include "intake/Extraction.h"
#include "platform/Output_File.h"

// Writes the lines of x's moved records through out in file order and finishes out, synced, with
// the file's identity then in *written. On one piece they are formatted straight into out's
// buffer; on more, pieces of lines are formatted on the pool, and each piece is written at its
// place in the file (Output_File::Put_At) on the pool while the next ones are formatted, and the
// write-back of each window of pieces is started once it is written. Throws
// Run_Failure when out fails.
void Parallel_Write_Lines(Extraction* x, Output_File* out, File_Identity* written);

// Releases the moved records, those marked in their nodes: each run's kept records are linked up
// on the pool and its moved ones listed, then the runs are joined, and the moved records go back
// to the node pool listed in list order, in x's scratch area, which the pool keeps until they are
// taken (Release_Listed). Counts what each list gave up and records the runs of the records left.
void Parallel_Release_Moved(const Run_Plan& plan, Extraction* x);
