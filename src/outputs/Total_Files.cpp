// SPDX-License-Identifier: Apache-2.0
// Writing the operator total files.
#include "outputs/Total_Files.h"

#include <cstdint>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"

namespace {

// Writes "LASTTAG,OPERATOR,TOTAL" into path, synced.
void Write_Total_File(const char* path, int32_t last_tag, char operator_digit, int64_t total) {
  // Last tag 250, operator '1' and total 1500000 give "250,1,1500000". The operator is a char, so
  // it is appended as that character and not as a number.
  std::string text = std::to_string(last_tag) + ',' + operator_digit + ',' + std::to_string(total);
  std::string error;
  // Throwing here keeps the run from going on as if the total had been stored.
  if (!Write_Whole_File(path, text, true, &error)) Fail_Run(error + "; no result is written");
}

}  // namespace

void Bus_Company_Interface() { Write_Total_File(BUS_TOTAL_FILE, bus_LastTag, '1', Total_bus_fee); }

void Metro_Company_Interface() {
  Write_Total_File(METRO_TOTAL_FILE, metro_LastTag, '0', Total_metro_fee);
}
