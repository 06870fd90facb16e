// SPDX-License-Identifier: Apache-2.0
// The settlement report: one "label: value" line per figure, grouped in blocks by blank lines and
// headings, so that a person can read it and a script can pick a figure by its label.
#include "outputs/Settlement_Report.h"

#include <cstring>
#include <string>
#include <string_view>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Run_Figures.h"
#include "outputs/Settlement_Json.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"
#include "platform/Utc_Time.h"
#include "report/Report_Page.h"

namespace {

// The length comes from strlen, so text must be non-null and end in a NUL. Text held as a string
// or a view goes to Output_File directly with its own length.
void Put_Text(Output_File* out, const char* text) { out->Put(text, std::strlen(text)); }

// Writes "label: value".
void Put_Figure(Output_File* out, const std::string& label, Wide_Int value) {
  out->Put(label);
  out->Put(": ", 2);
  // Takes 128 bits, so the 64-bit counts and the wider credited minus paid difference go through
  // one path.
  Put_Decimal(out, value);
  out->Put("\n", 1);
}

// Writes "check NAME: WHOLE = ordinary A + transfer B: balanced" (or "NOT balanced").
void Put_Check(Output_File* out, const Check_Figures& check) {
  Put_Text(out, "check ");
  Put_Text(out, check.name);
  Put_Text(out, ": ");
  Put_Text(out, check.whole_label);
  Put_Decimal(out, check.whole);
  Put_Text(out, " = ordinary ");
  Put_Decimal(out, check.ordinary);
  Put_Text(out, " + transfer ");
  Put_Decimal(out, check.transfer);
  // Balanced adds the two parts in 128 bits: a whole of 10 with parts 7 and 3 balances, a whole of
  // 11 does not. An imbalance is only printed here; it does not stop the report.
  Put_Text(out, check.Balanced() ? ": balanced\n" : ": NOT balanced\n");
}

// Writes "label: text".
void Put_Line(Output_File* out, const std::string& label, const std::string& text) {
  out->Put(label);
  out->Put(": ", 2);
  out->Put(text);
  out->Put("\n", 1);
}

// "status: settled", or "status: settled with warnings (2 warnings, 1 rejected line)".
void Put_Status(Output_File* out) {
  long long warnings = Warnings_Total();
  long long rejected = Rejected_Total();
  Put_Text(out, "status: ");
  Put_Text(out, Settled_Status(warnings, rejected));
  // With no words to add, the brackets are left out too and the line ends after the status.
  std::string words = Attention_Words(warnings, rejected);
  if (!words.empty()) out->Put(" (" + words + ")");
  Put_Text(out, "\n");
}

void Put_Run(Output_File* out, const Run_Identity& run) {
  Put_Text(out, "\nRun\n");
  Put_Line(out, "version", run.version);
  // Repeats in Repeated_Batch.cpp finds this line by its exact label, as it does the status, size
  // and sha256 lines of Put_Digest. Changing a label here without changing it there means a
  // repeated batch is no longer noticed.
  Put_Line(out, "business date", run.business_date);
  Put_Line(out, "batch directory", run.directory);
  Put_Line(out, "started", run.started);
  Put_Line(out, "finished", run.finished);
  Put_Line(out, "go-ahead", Go_Ahead_Text(run));
  // Note_Repeated_Batch fills repeats when it finds the same payment files already settled;
  // otherwise the line is left out.
  if (!run.repeats.empty()) {
    Put_Line(out, "repeats", "the payment files are those settled on " + run.repeats);
  }
}

// The digest lines of one payment file, after its four counts.
void Put_Digest(Output_File* out, const std::string& name, const File_Digest& d) {
  // Same_Payment_Files accepts only "present" or "missing" here, so a report that says "changed
  // while being read" never matches a later run.
  Put_Line(out, name + " status", File_Status_Text(d));
  if (!d.present) return;
  Put_Figure(out, name + " size bytes", d.size);
  Put_Line(out, name + " sha256", d.sha256);
}

// "warning: WHO: KIND: COUNT (lines 3, 9, 12, ...)" for each kind that occurred; WHO is "run"
// for the run's own.
void Put_Warnings(Output_File* out, const Batch_Counts& c) {
  Put_Text(out, "\nWarnings\n");
  Put_Figure(out, "warnings", Warnings_Total());
  For_Each_Warning(c, [&](const char* file, Warning_Kind kind, const Warning_Tally& t) {
    Put_Text(out, "warning: ");
    Put_Text(out, file == nullptr ? "run" : file);
    Put_Text(out, ": ");
    Put_Text(out, Warning_Kind_Name(kind));
    Put_Text(out, ": ");
    Put_Decimal(out, t.count);
    for (int i = 0; i < t.lines_kept; ++i) {
      Put_Text(out, i == 0 ? " (lines " : ", ");
      Put_Decimal(out, t.first_lines[i]);
    }
    if (t.lines_kept > 0) Put_Text(out, t.count > t.lines_kept ? ", ...)" : ")");
    Put_Text(out, "\n");
  });
}

void Put_Metro_Lines(Output_File* out, const Batch_Counts& c) {
  for (int line = 0; line < 5; ++line) {
    const std::string number = std::to_string(7001 + line);
    Put_Figure(out, number + " ordinary records", c.metro_line_records[line]);
    Put_Figure(out, number + " ordinary Won", c.metro_line_won[line]);
  }
}

}  // namespace

void Write_Settlement_Report(std::string* json_copy) {
  // Set once before either report is written, so both give the same finish time. The text goes
  // first: if it fails, the JSON report is not begun.
  Counts.run.finished = Utc_Now_Iso8601();
  Write_Settlement_Text();
  Write_Settlement_Json(json_copy);
}

namespace {

// The "Payment files" block.
void Put_Payment_Files(Output_File* out, const Batch_Counts& c) {
  Put_Text(out, "\nPayment files\n");
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    // PAYMENT_FILES, payment_files and digests share the index i. The file name in front of each
    // label keeps the labels of different files apart.
    const File_Counts& f = c.payment_files[i];
    const std::string name = PAYMENT_FILES[i];
    Put_Figure(out, name + " lines read", f.lines_read);
    Put_Figure(out, name + " records loaded", f.records_loaded);
    Put_Figure(out, name + " blank lines skipped", f.blank_lines);
    Put_Figure(out, name + " lines rejected", f.lines_rejected);
    Put_Digest(out, name, c.digests[i]);
  }
}

// The "Ordinary fares", "Transfer cards" and "Totals" blocks.
void Put_Fares(Output_File* out, const Batch_Counts& c) {
  Put_Text(out, "\nOrdinary fares\n");
  Put_Figure(out, "bus ordinary records", c.ordinary_bus_records);
  Put_Figure(out, "bus ordinary Won", c.ordinary_bus_won);
  Put_Figure(out, "metro ordinary records", c.ordinary_metro_records);
  Put_Figure(out, "metro ordinary Won", c.ordinary_metro_won);
  Put_Metro_Lines(out, c);

  Put_Text(out, "\nTransfer cards\n");
  Put_Figure(out, "transfer cards", c.transfer_cards);
  Put_Figure(out, "transfer records", c.transfer_records);
  Put_Figure(out, "transfer Won paid", c.transfer_paid_won);
  Put_Figure(out, "transfer Won credited to bus", c.transfer_bus_won);
  Put_Figure(out, "transfer Won credited to metro", c.transfer_metro_won);
  // The cast on the first term makes the whole sum 128-bit, so it cannot wrap. Credits of 1500 and
  // 1000 against 2400 paid give 100; the figure is negative when less is credited than paid.
  Put_Figure(
      out, "transfer Won credited minus paid",
      static_cast<Wide_Int>(c.transfer_bus_won) + c.transfer_metro_won - c.transfer_paid_won);

  Put_Text(out, "\nTotals\n");
  // These four come from the global totals, not from c.
  Put_Figure(out, "bus last tag", bus_LastTag);
  Put_Figure(out, "bus total Won", Total_bus_fee);
  Put_Figure(out, "metro last tag", metro_LastTag);
  Put_Figure(out, "metro total Won", Total_metro_fee);
}

// The "Rejected lines" block: the count, then each line with its visible text.
void Put_Rejected(Output_File* out, const Batch_Counts& c) {
  Put_Text(out, "\nRejected lines\n");
  Put_Figure(out, "rejected lines", Rejected_Total());
  for (const Rejected_Line& r : c.rejected.lines) {
    Put_Text(out, "rejected: ");
    Put_Text(out, r.file);
    out->Put(":", 1);
    Put_Decimal(out, r.line);
    out->Put(": ", 2);
    Put_Text(out, r.reason);
    out->Put(": \"", 3);
    // A view need not end in a NUL, so it is written by its length and not through Put_Text.
    std::string_view text = Rejected_Text(c.rejected, r);
    out->Put(text.data(), text.size());
    out->Put("\"\n", 2);
  }
}

}  // namespace

void Write_Settlement_Text() {
  const Batch_Counts& c = Counts;
  Output_File out;
  out.Open(REPORT_FILE);
  // Must stay first: Repeats takes a report as settled only when its very first bytes are "status:
  // settled".
  Put_Status(&out);
  Put_Text(&out, "Settlement report\n");
  Put_Run(&out, c.run);
  Put_Payment_Files(&out, c);
  Put_Fares(&out, c);
  Put_Text(&out, "\nChecks\n");
  for (const Check_Figures& check : Run_Checks(c)) Put_Check(&out, check);
  Put_Warnings(&out, c);
  // Stays last because its length has no limit. Placed earlier, it could push the payment file
  // lines past the REPORT_HEAD bytes that Repeats reads.
  Put_Rejected(&out, c);
  // No write above is checked, so the result of Finish decides whether the report counts as
  // written.
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}
