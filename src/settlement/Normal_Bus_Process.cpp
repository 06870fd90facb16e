// SPDX-License-Identifier: Apache-2.0
// Summing the ordinary bus fares.
#include "settlement/Normal_Bus_Process.h"

#include "batch/Batch_State.h"
#include "records/History_List.h"
#include "settlement/Sum_Fees.h"

void Normal_Bus_Process(int64_t* total) {
  // Sum_Fees adds to the record count rather than setting it, so a second call would count list B
  // twice.
  int64_t sum = Sum_Fees(B_header, B_tailer, &Counts.ordinary_bus_records);
  Counts.ordinary_bus_won += sum;
  Add_To_Total(total, sum);
}
