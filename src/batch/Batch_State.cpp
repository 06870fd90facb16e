// The batch's global results.
#include "batch/Batch_State.h"

#include "platform/Diagnostics.h"

int64_t Total_bus_fee;
int64_t Total_metro_fee;
int32_t bus_LastTag;
int32_t metro_LastTag;
Batch_Counts Counts;

void Fail_Total_Overflow() {
  Fail_Run("a fare total leaves the 64-bit range; no result is written");
}
