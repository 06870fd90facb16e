// Loading the six payment files.
#include "intake/HistoryData_Reader_Interface.h"

#include <string>

#include "control/Batch_State.h"
#include "control/Diagnostics.h"
#include "intake/History_Files.h"
#include "intake/Load_History_File.h"

void HistoryData_Reader_Interface() {
  bool metro_seen = false;  // a non-empty metro list has given its last tag
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    std::string error;
    if (Load_History_File(PAYMENT_FILES[i], Payment_Tailer(i), &Counts.payment_files[i], &error) !=
        LOAD_DONE) {
      Diagnose(error + "; read as empty");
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
