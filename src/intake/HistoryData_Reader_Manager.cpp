// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// Transfer extraction in linear time, on the worker pool. The result is that of examining the
// lists record by record and sweeping all six lists for each trigger record, reached in six
// phases, each cut into pieces that run on any thread:
// 1. cut the lists into runs and groups of runs (their places in examination order);
// 2. partition the records into buckets by a hash of their card id, laid out from each group's
//    counts, in a scratch area of node numbers;
// 3. classify the buckets: each card's first trigger record, if it has one, marked with its
//    card's number of lines, and every other record of a transfer card marked with the form of its
//    line, in the record's prev link (Card_Partition.h); each bucket's moved records are put first
//    in its entries, card by card in the order of their lines;
// 4. place the moved records in file order: the buckets' moved records are joined at the front of
//    the scratch area, the trigger records, in examination order, give their cards' first places,
//    and each bucket copies each card's records to its place, in the area after the joined ones;
// 5. write their lines, formatted in the free part of the area;
// 6. release the moved records, listed in list order for list T to take back.
#include "intake/HistoryData_Reader_Manager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/Extraction.h"
#include "intake/Parallel_Extraction.h"
#include "intake/Parallel_Extraction_Output.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"

namespace {

// Bytes of trans_history.txt after which its write-back to stable storage is started.
constexpr size_t TRANSFER_WRITE_BACK_BYTES = size_t{8} << 20;

}  // namespace

void HistoryData_Reader_Manager() {
  Output_File out;
  // Written over, not truncated first: the file is large and rewritten on every run.
  if (!out.Open(TRANS_HISTORY_FILE, WRITE_OVER)) Fail_Run(out.Error() + "; no result is written");
  // Synced before settlement reads it back, so that it is on stable storage before the flag's 0
  // like every result; its write-back runs while it is written, so that sync finds little left.
  out.Start_Write_Back_Every(TRANSFER_WRITE_BACK_BYTES);
  Extraction x;
  Run_Plan plan = Plan_Runs(&x);
  try {
    Partition(&x, plan);
    std::vector<uint64_t> group_lines;
    Counts.transfer_cards += Classify(&x, plan, &group_lines);
    Place_Moved(&x, plan, group_lines);
    Parallel_Write_Lines(&x, &out, &Counts.transfer_file);
    Counts.transfer_file_written = true;
  } catch (...) {
    Restore_Prev_Links();
    throw;
  }
  Parallel_Release_Moved(plan, &x);
  Counts.transfer_records = static_cast<long long>(x.moved_count);
}
