// Summing the ordinary metro fares.
#include "settlement/Normal_Metro_Process.h"

#include "batch/Batch_State.h"
#include "records/History_List.h"
#include "settlement/Sum_Fees.h"

void Normal_Metro_Process(int64_t* total) {
  long long* records = &Counts.ordinary_metro_records;
  int64_t sum = Sum_Fees(M1_header, M1_tailer, records) + Sum_Fees(M2_header, M2_tailer, records) +
                Sum_Fees(M3_header, M3_tailer, records) + Sum_Fees(M4_header, M4_tailer, records) +
                Sum_Fees(M5_header, M5_tailer, records);
  Counts.ordinary_metro_won += sum;
  Add_To_Total(total, sum);
}
