// SPDX-License-Identifier: Apache-2.0
// Writing the run's results.
#include "control/End_Process.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "batch/Batch_State.h"
#include "control/Flag_File.h"
#include "outputs/Archive.h"
#include "outputs/Repeated_Batch.h"
#include "outputs/Report_Signature.h"
#include "outputs/Settlement_Json.h"
#include "outputs/Settlement_Report.h"
#include "outputs/Total_Files.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"

void End_Process() {
  Bus_Company_Interface();
  Metro_Company_Interface();
  Note_Repeated_Batch();
  std::string json;  // the JSON report's bytes, kept only to be signed
  Write_Settlement_Report(Signing_Report() ? &json : nullptr);
  Write_Report_Signature(json);
  Write_Report_Page();
  Write_Transfer_Ledger();
  Seal_Archive_Entry();  // the archive's entry is on stable storage before the flag's 0
  Terminal_Interface();
  Display_Interface();
}

void Terminal_Interface() {
  std::string error;
  // Passes the character '0', not the number zero.
  if (!Write_Flag('0', &error)) Fail_Run(error);
}

void Display_Interface() {
  std::puts("-Result-");
  std::printf("Bus: %" PRId64 " Won\n", Total_bus_fee);
  std::printf("Metro: %" PRId64 " Won\n", Total_metro_fee);
  Flush_Stdout();
}
