// The settlement report: one "label: value" line per figure, grouped in blocks by blank lines and
// headings, so that a person can read it and a script can pick a figure by its label.
#include "control/Settlement_Report.h"

#include <cstring>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"

namespace {

// 128 bits, so that a difference or a sum of two 64-bit figures never wraps.
__extension__ typedef __int128 Wide_Int;
__extension__ typedef unsigned __int128 Wide_Unsigned;

void Put_Text(Output_File* out, const char* text) { out->Put(text, std::strlen(text)); }

// Writes value in signed decimal.
void Put_Number(Output_File* out, Wide_Int value) {
  char digits[40];
  char* p = digits + sizeof digits;
  // Work on the magnitude as unsigned so the most negative value has one too.
  auto magnitude = static_cast<Wide_Unsigned>(value);
  if (value < 0) magnitude = 0 - magnitude;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  out->Put(p, static_cast<size_t>(digits + sizeof digits - p));
}

// Writes "label: value".
void Put_Figure(Output_File* out, const std::string& label, Wide_Int value) {
  out->Put(label);
  out->Put(": ", 2);
  Put_Number(out, value);
  out->Put("\n", 1);
}

// Writes "check NAME: WHOLE = ordinary A + transfer B: balanced" (or "NOT balanced").
void Put_Check(Output_File* out, const char* name, const char* whole_label, int64_t whole,
               int64_t ordinary, int64_t transfer) {
  Put_Text(out, "check ");
  Put_Text(out, name);
  Put_Text(out, ": ");
  Put_Text(out, whole_label);
  Put_Number(out, whole);
  Put_Text(out, " = ordinary ");
  Put_Number(out, ordinary);
  Put_Text(out, " + transfer ");
  Put_Number(out, transfer);
  bool balanced = whole == static_cast<Wide_Int>(ordinary) + transfer;
  Put_Text(out, balanced ? ": balanced\n" : ": NOT balanced\n");
}

}  // namespace

void Write_Settlement_Report() {
  const Batch_Counts& c = Counts;
  Output_File out;
  out.Open(REPORT_FILE);
  Put_Text(&out, "Settlement report\n\nPayment files\n");

  long long loaded = 0;
  long long rejected = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const File_Counts& f = c.payment_files[i];
    const std::string name = PAYMENT_FILES[i];
    Put_Figure(&out, name + " lines read", f.lines_read);
    Put_Figure(&out, name + " records loaded", f.records_loaded);
    Put_Figure(&out, name + " blank lines skipped", f.blank_lines);
    Put_Figure(&out, name + " lines rejected", f.lines_rejected);
    loaded += f.records_loaded;
    rejected += f.lines_rejected;
  }

  Put_Text(&out, "\nOrdinary fares\n");
  Put_Figure(&out, "bus ordinary records", c.ordinary_bus_records);
  Put_Figure(&out, "bus ordinary Won", c.ordinary_bus_won);
  Put_Figure(&out, "metro ordinary records", c.ordinary_metro_records);
  Put_Figure(&out, "metro ordinary Won", c.ordinary_metro_won);

  Put_Text(&out, "\nTransfer cards\n");
  Put_Figure(&out, "transfer cards", c.transfer_cards);
  Put_Figure(&out, "transfer records", c.transfer_records);
  Put_Figure(&out, "transfer Won paid", c.transfer_paid_won);
  Put_Figure(&out, "transfer Won credited to bus", c.transfer_bus_won);
  Put_Figure(&out, "transfer Won credited to metro", c.transfer_metro_won);
  Put_Figure(
      &out, "transfer Won credited minus paid",
      static_cast<Wide_Int>(c.transfer_bus_won) + c.transfer_metro_won - c.transfer_paid_won);

  Put_Text(&out, "\nTotals\n");
  Put_Figure(&out, "bus last tag", bus_LastTag);
  Put_Figure(&out, "bus total Won", Total_bus_fee);
  Put_Figure(&out, "metro last tag", metro_LastTag);
  Put_Figure(&out, "metro total Won", Total_metro_fee);

  Put_Text(&out, "\nChecks\n");
  Put_Check(&out, "records", "loaded ", loaded, c.ordinary_bus_records + c.ordinary_metro_records,
            c.transfer_records);
  Put_Check(&out, "bus total", "", Total_bus_fee, c.ordinary_bus_won, c.transfer_bus_won);
  Put_Check(&out, "metro total", "", Total_metro_fee, c.ordinary_metro_won, c.transfer_metro_won);

  Put_Text(&out, "\nRejected lines\n");
  Put_Figure(&out, "rejected lines", rejected);
  for (const Rejected_Line& r : c.rejected) {
    Put_Text(&out, "rejected: ");
    Put_Text(&out, r.file);
    out.Put(":", 1);
    Put_Number(&out, r.line);
    out.Put(": ", 2);
    Put_Text(&out, r.reason);
    out.Put("\n", 1);
  }

  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}
