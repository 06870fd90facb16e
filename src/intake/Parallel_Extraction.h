// Transfer extraction on the worker pool: the phases of HistoryData_Reader_Manager, each cut into
// pieces of Piece_Size records (or buckets, or lines) that run on any thread, with the same
// result, file and lists as the sequential phases at every thread count.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "intake/Extraction.h"
#include "platform/Output_File.h"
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

// The whole step after "trans_history.txt" is opened as out: as HistoryData_Reader_Manager does
// with its sequential phases, and afterwards the runs of the six lists are recorded.
void Parallel_Extraction(Output_File* out);

// Writes the lines of x's moved records, formatted on the pool, through out in file order, with
// the same calls to out as a line-by-line write. Throws Run_Failure when out fails.
void Parallel_Write_Lines(Extraction* x, Output_File* out);

// Releases the moved records, those marked in their nodes: each run's kept records are linked up
// and its moved ones chained on the pool, then the runs are joined and the chains handed back in
// list order, so the nodes are free in the same order as after Del on each in list order. Counts
// what each list gave up and records the runs of the records left.
void Parallel_Release_Moved(const Run_Plan& plan);
