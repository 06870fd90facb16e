// SPDX-License-Identifier: Apache-2.0
// Reading back the transfer records and splitting each card's fares.
#include "settlement/Transfer_Process.h"

#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "records/History_List.h"
#include "records/Load_History_At.h"
#include "records/Node_Pool.h"
#include "settlement/Parallel_Settle.h"

namespace {

constexpr char CHANGED[] = "trans_history.txt: changed since it was written; no result is written";
constexpr char LOST[] = "; the transfer records are lost, no result is written";

// Opens trans_history.txt and loads it into list T with positional reads on the pool. Fails the
// run when the file is not the one extraction wrote and synced (when it wrote one), or changes
// while it is read, or cannot be opened, read or checked.
void Read_Back(File_Counts* counts) {
  std::string path = TRANS_HISTORY_FILE, err;
  bool missing = false;
  auto file = Open_Regular_Read(path, &err, &missing);
  File_Identity opened;
  if (file == nullptr || !file->Identity(&opened, &err)) {
    Fail_Run(path + ": cannot be opened: " + err + LOST);
  }
  if (Counts.transfer_file_written && opened != Counts.transfer_file) Fail_Run(CHANGED);
  Load_Result loaded = Load_History_At(file.get(), TRANS_HISTORY_FILE, opened.size, T_tailer,
                                       counts, &Counts.rejected, &err);
  File_Identity after;
  std::string check_err;
  if (!file->Identity(&after, &check_err)) {
    Fail_Run(path + ": cannot be checked once it was read: " + check_err + LOST);
  }
  // A file cut short while it was read fails its read: it is told as the change it is.
  if (after != opened) Fail_Run(CHANGED);
  if (loaded != LOAD_DONE) Fail_Run(err + LOST);
}

}  // namespace

void Transfer_Process() {
  File_Counts counts;
  try {
    Read_Back(&counts);
  } catch (...) {
    Drop_Listed_Nodes();
    throw;
  }
  Drop_Listed_Nodes();  // the moved records' nodes, taken back by list T
  if (counts.records_loaded != Counts.transfer_records || counts.lines_rejected != 0) {
    Fail_Run(std::string(TRANS_HISTORY_FILE) + ": read back " +
             std::to_string(counts.records_loaded) + " records of " +
             std::to_string(Counts.transfer_records) + " written; no result is written");
  }
  if (Group_Ledger != nullptr) Group_Ledger->clear();
  Parallel_Settle_Groups();
}
