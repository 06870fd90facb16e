// Writing the run's results.
#include "control/End_Process.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "control/Flag_File.h"
#include "control/Report_Signature.h"
#include "control/Settlement_Json.h"
#include "control/Settlement_Report.h"
#include "control/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"

namespace {

// Writes "LASTTAG,OPERATOR,TOTAL" into path, synced, so that the total survives a crash once the
// flag says the run is complete.
void Write_Total_File(const char* path, int32_t last_tag, char operator_digit, int64_t total) {
  std::string text = std::to_string(last_tag) + ',' + operator_digit + ',' + std::to_string(total);
  std::string error;
  if (!Write_Whole_File(path, text, true, &error)) Fail_Run(error + "; no result is written");
}

}  // namespace

void End_Process() {
  Bus_Company_Interface();
  Metro_Company_Interface();
  std::string json;  // the JSON report's bytes, kept only to be signed
  Write_Settlement_Report(Signing_Report() ? &json : nullptr);
  Write_Report_Signature(json);
  Write_Report_Page();
  Write_Transfer_Ledger();
  Terminal_Interface();
  Display_Interface();
}

void Bus_Company_Interface() { Write_Total_File(BUS_TOTAL_FILE, bus_LastTag, '1', Total_bus_fee); }

void Metro_Company_Interface() {
  Write_Total_File(METRO_TOTAL_FILE, metro_LastTag, '0', Total_metro_fee);
}

void Write_Report_Page() {
  Output_File out;
  out.Open(REPORT_HTML_FILE);
  out.Put(Settlement_Page());
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}

void Terminal_Interface() {
  std::string error;
  if (!Write_Flag('0', &error)) Fail_Run(error);
}

void Display_Interface() {
  std::puts("-Result-");
  std::printf("Bus: %" PRId64 " Won\n", Total_bus_fee);
  std::printf("Metro: %" PRId64 " Won\n", Total_metro_fee);
  Flush_Stdout();
}
