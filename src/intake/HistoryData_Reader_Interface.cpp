// Loading the six payment files.
#include "intake/HistoryData_Reader_Interface.h"

#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "records/Load_History_File.h"

void HistoryData_Reader_Interface() {
  bool metro_seen = false;  // a non-empty metro list has given its last tag
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    std::string error;
    Load_Result result = Load_History_File(PAYMENT_FILES[i], Payment_Tailer(i),
                                           &Counts.payment_files[i], &Counts.rejected, &error);
    // Only a file that does not exist counts as empty; one that exists but cannot be read would
    // settle its payments as never made.
    if (result == LOAD_MISSING) Diagnose(error + "; read as empty");
    if (result == LOAD_NOT_OPENED || result == LOAD_READ_FAILED) {
      Fail_Run(error + "; no result is written");
    }
    History_Node* last = Prev(Payment_Tailer(i));
    if (last == Payment_Header(i)) continue;  // an empty list has no last tag
    if (i == BUS_LIST) {
      bus_LastTag = last->tag;
    } else if (!metro_seen || last->tag > metro_LastTag) {
      metro_LastTag = last->tag;
      metro_seen = true;
    }
  }
}
