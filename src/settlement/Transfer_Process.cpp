// SPDX-License-Identifier: Apache-2.0
// Reading back the transfer records and splitting each card's fares.
#include "settlement/Transfer_Process.h"

#include <span>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "records/History_List.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"
#include "settlement/Parallel_Settle.h"

// Reloads the transfer records from their file into list T, proves the reload complete, and only
// then settles the card groups, so a partial list credits nothing.
Byte_Sink* Transfer_History_Tap = nullptr;

void Transfer_Process() {
  File_Counts counts;
  std::string error;
  // The span covers the tap pointer itself, with length 0 when it is null, so the loader is never
  // handed a null sink.
  Load_Result loaded =
      Load_History_File(TRANS_HISTORY_FILE, T_tailer, &counts, &Counts.rejected, nullptr, &error,
                        std::span(&Transfer_History_Tap, Transfer_History_Tap != nullptr ? 1 : 0));
  Drop_Listed_Nodes();  // the moved records' nodes, taken back by list T
  if (loaded != LOAD_DONE) {
    Fail_Run(error + "; the transfer records are lost, no result is written");
  }
  // Both tests count: with 10 records written, 10 loaded plus 1 rejected line still fails the run.
  if (counts.records_loaded != Counts.transfer_records || counts.lines_rejected != 0) {
    Fail_Run(std::string(TRANS_HISTORY_FILE) + ": read back " +
             std::to_string(counts.records_loaded) + " records of " +
             std::to_string(Counts.transfer_records) + " written; no result is written");
  }
  // Settlement only appends to the ledger, so groups from an earlier call would otherwise stay in
  // front.
  if (Group_Ledger != nullptr) Group_Ledger->clear();
  Parallel_Settle_Groups();
}
