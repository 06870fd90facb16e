// SPDX-License-Identifier: Apache-2.0
// Comparing the payment files with those of the report a run replaces.
#include "outputs/Repeated_Batch.h"

#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Verify_Payment_Files.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"
#include "report/Verify_Report.h"

namespace {

// A report larger than this is not read for the comparison (its rejected lines make it large).
constexpr size_t REPORT_LIMIT = size_t{256} << 20;

// Returns true when every payment file of the run is the one report records, and one is present.
bool Same_Payment_Files(const Run_Report& report) {
  bool any_present = false;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const Reported_File* file = Find_Reported_File(report.files, PAYMENT_FILES[i]);
    const File_Digest& now = Counts.digests[i];
    if (file == nullptr || file->present != now.present) return false;
    if (now.present && (file->size != now.size || file->sha256 != now.sha256)) return false;
    any_present = any_present || now.present;
  }
  return any_present;
}

}  // namespace

void Note_Repeated_Batch() {
  std::string text, error;
  File_Outcome got = Read_Whole_File(The_Disk, REPORT_JSON_FILE, &text, &error, REPORT_LIMIT);
  // The comparison only warns: a report it cannot read is said, and the batch settles.
  if (got == FILE_FAILED) Diagnose(error + "; the payment files were not compared with its own");
  if (got != FILE_DONE) return;
  Run_Report report;
  if (!Parse_Run_Report(text, &report, &error) || !Is_Settled_Status(report.status)) return;
  if (!Same_Payment_Files(report)) return;
  Counts.run.repeats = report.business_date.empty() ? report.started : report.business_date;
  Add_Warning(-1, WARN_REPEATED_BATCH, 0);
  Diagnose("the payment files are those settled on " + Counts.run.repeats +
           "; settled again, with a warning");
}
