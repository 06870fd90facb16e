// Withdrawing a failed run's results without allocating.
#include "control/No_Result.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "batch/Batch_Files.h"
#include "control/End_Process.h"
#include "control/Html_Parts.h"
#include "control/Settlement_Report.h"
#include "control/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"

namespace {

// Room for the failure report, the failure JSON and one diagnostic line.
constexpr size_t TEXT_ROOM = 4096;

// The failure report: a status line in the report's "label: value" form, and what was left.
void Build_Failure_Report(const char* reason, Fixed_Text* report) {
  report->Add_Cut("status: failed: ");
  report->Add_Cut(reason);
  report->Add_Cut("\nresult: none; ");
  report->Add_Cut(BUS_TOTAL_FILE);
  if (Ledger_Path() != nullptr) {
    report->Add_Cut(", ");
    report->Add_Cut(METRO_TOTAL_FILE);
    report->Add_Cut(" and the ledger ");
    report->Add_Cut(Ledger_Path());
  } else {
    report->Add_Cut(" and ");
    report->Add_Cut(METRO_TOTAL_FILE);
  }
  report->Add_Cut(" are left empty and enable.txt is not set to 0\n");
}

// Adds s as the inside of a JSON string: quotes and backslashes escaped, control characters and
// bytes above 0x7F as \u00XX, so the document is valid JSON whatever the reason holds.
void Add_Json_Escaped(const char* s, Fixed_Text* text) {
  static const char hex[] = "0123456789abcdef";
  for (; *s != '\0'; ++s) {
    auto c = static_cast<unsigned char>(*s);
    char escaped[7] = {'\\', static_cast<char>(c), '\0'};
    if (c < 0x20 || c > 0x7E) {
      escaped[1] = 'u';
      escaped[2] = '0';
      escaped[3] = '0';
      escaped[4] = hex[c >> 4];
      escaped[5] = hex[c & 0xF];
      escaped[6] = '\0';
    } else if (c != '"' && c != '\\') {
      escaped[0] = static_cast<char>(c);
      escaped[1] = '\0';
    }
    // A cut may not split an escape: the document must stay valid JSON.
    if (text->used + std::strlen(escaped) + 8 > text->size) break;
    text->Add(escaped);
  }
}

// The JSON report of a failed run: its status and the reason, nothing else.
void Build_Failure_Json(const char* reason, Fixed_Text* json) {
  json->Add_Cut("{\n  \"format\": 1,\n  \"status\": \"failed\",\n  \"failure_reason\": \"");
  Add_Json_Escaped(reason, json);
  json->Add_Cut("\"\n}\n");
}

void Diagnose_Withdrawal(const char* path, const char* what, int error);

// Replaces path by the n bytes at bytes, or removes it when that fails (n == 0 included).
void Replace_Or_Remove(const char* path, const char* bytes, size_t n) {
  if (n != 0 && The_Disk->Put_Small_File(path, bytes, n) == 0) return;
  int error = The_Disk->Remove_File(path);
  if (error != 0 && error != EISDIR && error != EPERM) {
    Diagnose_Withdrawal(path, ": could not be removed: ", error);
  }
}

// Reports a file that could not be withdrawn: "fare-settle: PATH: could not be ...: reason".
void Diagnose_Withdrawal(const char* path, const char* what, int error) {
  char buffer[TEXT_ROOM];
  Fixed_Text line{buffer, sizeof buffer - 1};  // room kept for the terminating zero
  line.Add_Cut(path);
  line.Add_Cut(what);
  line.Add_Cut(std::strerror(error));
  buffer[line.used] = '\0';
  Diagnose_Raw(buffer);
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
  // Static: the buffers are kept off a stack that may be nearly full.
  static char report_buffer[TEXT_ROOM];
  Fixed_Text report{report_buffer, sizeof report_buffer};
  Build_Failure_Report(reason, &report);
  Replace_Or_Remove(REPORT_FILE, report.text, report.used);
  static char json_buffer[TEXT_ROOM];
  Fixed_Text json{json_buffer, sizeof json_buffer};
  Build_Failure_Json(reason, &json);
  Replace_Or_Remove(REPORT_JSON_FILE, json.text, json.used);
  static char page[FAILURE_PAGE_MIN];
  Replace_Or_Remove(REPORT_HTML_FILE, page, Build_Failure_Page(reason, page, sizeof page));
}
