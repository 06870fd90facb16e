// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// Transfer extraction in linear time. The result is that of examining the lists record by record
// and sweeping all six lists for each trigger record, reached in six phases on the worker pool
// (Parallel_Extraction.h), which run inline when there is one thread:
// 1. cut the lists into runs and groups of runs, and count each group's records by bucket;
// 2. partition the records into buckets by a hash of their card id, over a scratch area that later
//    holds the moved records;
// 3. classify the buckets: the place of each record's card's first trigger record, if it has
//    one, kept in the record's node (Card_Partition.h);
// 4. collect the moved records and sort them into file order (Moved_Sort.h);
// 5. write their lines;
// 6. release the moved records.
#include "intake/HistoryData_Reader_Manager.h"

#include <cstddef>

#include "intake/Parallel_Extraction.h"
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
  Parallel_Extraction(&out);
}
