// SPDX-License-Identifier: Apache-2.0
// Summing the ordinary metro fares.
#include "settlement/Normal_Metro_Process.h"

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "records/History_List.h"
#include "settlement/Sum_Fees.h"

void Normal_Metro_Process(int64_t* total) {
  int64_t sum = 0;
  // Lists 1 to 5 in loading order are metro lines 7001 to 7005; each line's figures are kept for
  // the report beside the metro sum.
  for (int line = 0; line < 5; ++line) {
    long long records = 0;
    int64_t won = Sum_Fees(Payment_Header(line + 1), Payment_Tailer(line + 1), &records);
    Counts.metro_line_records[line] = records;
    Counts.metro_line_won[line] = won;
    Counts.ordinary_metro_records += records;
    sum += won;
  }
  Counts.ordinary_metro_won += sum;
  Add_To_Total(total, sum);
}
