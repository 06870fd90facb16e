// The batch's global results.
#include "control/Batch_State.h"

#include "control/Diagnostics.h"

// Holds the run's global totals, tags and counts, and changes a total only when the sum fits 64
// bits.
int64_t Total_bus_fee;
int64_t Total_metro_fee;
int32_t bus_LastTag;
int32_t metro_LastTag;
Batch_Counts Counts;

void Add_To_Total(int64_t* total, int64_t amount) {
  int64_t sum;
  if (__builtin_add_overflow(*total, amount, &sum)) {
    Fail_Run("a fare total leaves the 64-bit range; no result is written");
  }
  *total = sum;
}
