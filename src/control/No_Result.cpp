// Withdrawing a failed run's results without allocating.
#include "control/No_Result.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "batch/Batch_Files.h"
#include "control/End_Process.h"
#include "control/Settlement_Report.h"
#include "control/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"

namespace {

// Text built in a fixed buffer; what does not fit is cut.
struct Fixed_Text {
  char text[4096];
  size_t used = 0;
  void Add(const char* s) {
    size_t n = std::strlen(s);
    if (n > sizeof text - used) n = sizeof text - used;
    std::memcpy(text + used, s, n);
    used += n;
  }
};

// The failure report: a status line in the report's "label: value" form, and what was left.
void Build_Failure_Report(const char* reason, Fixed_Text* report) {
  report->Add("status: failed: ");
  report->Add(reason);
  report->Add("\nresult: none; ");
  report->Add(BUS_TOTAL_FILE);
  if (Ledger_Path() != nullptr) {
    report->Add(", ");
    report->Add(METRO_TOTAL_FILE);
    report->Add(" and the ledger ");
    report->Add(Ledger_Path());
  } else {
    report->Add(" and ");
    report->Add(METRO_TOTAL_FILE);
  }
  report->Add(" are left empty and enable.txt is not set to 0\n");
}

// Reports a file that could not be withdrawn: "fare-settle: PATH: could not be ...: reason".
void Diagnose_Withdrawal(const char* path, const char* what, int error) {
  Fixed_Text line;
  line.Add(path);
  line.Add(what);
  line.Add(std::strerror(error));
  line.text[line.used < sizeof line.text ? line.used : sizeof line.text - 1] = '\0';
  Diagnose_Raw(line.text);
}

}  // namespace

void Leave_No_Result(const char* reason, bool wait_ended) noexcept {
  Diagnose_Raw(reason);
  if (!wait_ended) return;
  // A total or ledger that is missing, or a directory in its place, claims no result.
  for (const char* result : {BUS_TOTAL_FILE, METRO_TOTAL_FILE, Ledger_Path()}) {
    if (result == nullptr) continue;  // no ledger asked for
    int error = The_Disk->Empty_File(result);
    if (error != 0 && error != EISDIR)
      Diagnose_Withdrawal(result, ": could not be emptied: ", error);
  }
  static Fixed_Text report;  // static: a 4 KiB buffer kept off a stack that may be nearly full
  report.used = 0;
  Build_Failure_Report(reason, &report);
  if (The_Disk->Put_Small_File(REPORT_FILE, report.text, report.used) == 0) return;
  int error = The_Disk->Remove_File(REPORT_FILE);
  if (error != 0 && error != EISDIR && error != EPERM) {
    Diagnose_Withdrawal(REPORT_FILE, ": could not be removed: ", error);
  }
}
