// SPDX-License-Identifier: Apache-2.0
// Withdrawing a failed run's results without allocating.
#include "outputs/No_Result.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "batch/Batch_Files.h"
#include "outputs/Settlement_Json.h"
#include "outputs/Settlement_Report.h"
#include "outputs/Total_Files.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"
#include "platform/Open_No_Follow.h"
#include "platform/Shown_Text.h"
#include "report/Html_Parts.h"
#include "report/Report_Schema.h"

namespace {

// Room for the failure report, the failure JSON and one diagnostic line.
constexpr size_t TEXT_ROOM = 4096;

// What became of one result file on the failure path.
enum Withdrawal_Outcome { EMPTIED, REMOVED, A_DIRECTORY, KEPT };

struct Withdrawal {
  const char* label;  // what the report calls it before its name: "" or "the ledger "
  const char* path;   // null when there is no such file (no ledger asked for)
  Withdrawal_Outcome outcome = EMPTIED;
  int empty_error = 0;   // why it could not be emptied
  int remove_error = 0;  // why it could not be removed either
};

// Adds as much of the shown form of s (Shown_Text.h) as fits, whole characters and escapes only.
void Add_Shown_Cut(const char* s, Fixed_Text* text) {
  (void)Add_Shown(text, s, std::strlen(s), text->size);
}

// The system's reason for error, or ours for a link that is not written through.
const char* Reason_Of(int error) { return error == ELOOP ? LINK_REFUSED : std::strerror(error); }

// Adds "A", "A and B" or "A, B and C": the files of results whose outcome is outcome, followed by
// " is WHAT" or " are WHAT". Returns how many there were.
int Add_Files_With(const Withdrawal results[], int n, Withdrawal_Outcome outcome, const char* what,
                   Fixed_Text* report) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += results[i].path != nullptr && results[i].outcome == outcome;
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (results[i].path == nullptr || results[i].outcome != outcome) continue;
    if (added > 0) report->Add_Cut(added == count - 1 ? " and " : ", ");
    report->Add_Cut(results[i].label);
    Add_Shown_Cut(results[i].path, report);
    ++added;
  }
  if (count == 0) return 0;
  report->Add_Cut(count == 1 ? " is " : " are ");
  report->Add_Cut(what);
  return count;
}

// The failure report: a status line in the report's "label: value" form, and what became of each
// result file; one that could be neither emptied nor removed is named as still holding its old
// figures.
void Build_Failure_Report(const char* reason, const Withdrawal results[], int n,
                          Fixed_Text* report) {
  report->Add_Cut("status: failed: ");
  Add_Shown_Cut(reason, report);
  report->Add_Cut("\nresult: none; ");
  int clauses = Add_Files_With(results, n, EMPTIED, "left empty", report);
  const Withdrawal_Outcome others[] = {REMOVED, A_DIRECTORY};
  const char* const whats[] = {"removed", "a directory"};
  for (int k = 0; k < 2; ++k) {
    Fixed_Text probe = *report;  // a clause is only separated from the one before when it exists
    probe.Add_Cut(clauses > 0 ? ", " : "");
    int count = Add_Files_With(results, n, others[k], whats[k], &probe);
    if (count > 0) *report = probe;
    clauses += count;
  }
  for (int i = 0; i < n; ++i) {
    if (results[i].path == nullptr || results[i].outcome != KEPT) continue;
    if (clauses++ > 0) report->Add_Cut(", ");
    report->Add_Cut(results[i].label);
    Add_Shown_Cut(results[i].path, report);
    report->Add_Cut(" still holds its old figures (it could be neither emptied: ");
    report->Add_Cut(Reason_Of(results[i].empty_error));
    report->Add_Cut(", nor removed: ");
    report->Add_Cut(Reason_Of(results[i].remove_error));
    report->Add_Cut(")");
  }
  report->Add_Cut(" and enable.txt is not set to 0\n");
}

// Adds the shown form of s (Shown_Text.h) as the inside of a JSON string, quotes and backslashes
// escaped, so the document is valid JSON and valid UTF-8 whatever s holds. Stops before a
// character or escape that would leave no room for the document's end.
void Add_Json_Escaped(const char* s, Fixed_Text* text) {
  const size_t len = std::strlen(s);
  for (size_t i = 0; i < len;) {
    size_t n = Plain_Char_Length(s + i, len - i);
    char unit[8] = {'\\', s[i]};
    size_t size = 2;
    if (n == 0) {
      Hex_Escape(static_cast<unsigned char>(s[i]), unit + 1);  // "\\xHH": the text \xHH
      size = 5;
      n = 1;
    } else if (n > 1 || (s[i] != '"' && s[i] != '\\')) {
      std::memcpy(unit, s + i, n);
      size = n;
    }
    if (text->used + size + 8 > text->size) break;
    (void)text->Add(unit, size);
    i += n;
  }
}

// The JSON report of a failed run: its status and the reason, nothing else.
void Build_Failure_Json(const char* reason, Fixed_Text* json) {
  static_assert(SETTLEMENT_JSON_FORMAT == 1, "the format written below");
  json->Add_Cut("{\n  \"");
  json->Add_Cut(FIELD_FORMAT);
  json->Add_Cut("\": 1,\n  \"");
  json->Add_Cut(FIELD_STATUS);
  json->Add_Cut("\": \"");
  json->Add_Cut(STATUS_FAILED);
  json->Add_Cut("\",\n  \"");
  json->Add_Cut(FIELD_FAILURE_REASON);
  json->Add_Cut("\": \"");
  Add_Json_Escaped(reason, json);
  json->Add_Cut("\"\n}\n");
}

// Reports a file that could not be withdrawn: "fare-settle: PATH: WHAT: reason[WHAT2: reason2]".
void Diagnose_Withdrawal(const char* path, const char* what, int error, const char* what2 = nullptr,
                         int error2 = 0) {
  char buffer[TEXT_ROOM];
  Fixed_Text line{buffer, sizeof buffer - 1};  // room kept for the terminating zero
  line.Add_Cut(path);
  line.Add_Cut(what);
  line.Add_Cut(Reason_Of(error));
  if (what2 != nullptr) {
    line.Add_Cut(what2);
    line.Add_Cut(Reason_Of(error2));
  }
  buffer[line.used] = '\0';
  Diagnose_Raw(buffer);
}

// Replaces path by the n bytes at bytes, or removes it when that fails (n == 0 included). A link
// in path's place is removed, never written through, and the file then written in its place.
void Replace_Or_Remove(const char* path, const char* bytes, size_t n) {
  int put_error = n != 0 ? The_Disk->Put_Small_File(path, bytes, n) : 0;
  if (n != 0 && put_error == 0) return;
  int error = The_Disk->Remove_File(path);
  if (error == 0 && put_error == ELOOP && The_Disk->Put_Small_File(path, bytes, n) == 0) return;
  if (error != 0 && error != EISDIR && error != EPERM) {
    Diagnose_Withdrawal(path, ": could not be removed: ", error);
  }
}

// Empties a result file, or removes it when it cannot be emptied; says so on stderr when neither
// can be done, since the file then still holds an earlier run's figures.
void Withdraw(Withdrawal* result) {
  int error = The_Disk->Empty_File(result->path);
  if (error == 0) return;
  if (error == EISDIR) {
    result->outcome = A_DIRECTORY;
    return;
  }
  int remove_error = The_Disk->Remove_File(result->path);
  if (remove_error == 0) {
    result->outcome = REMOVED;
    return;
  }
  result->outcome = KEPT;
  result->empty_error = error;
  result->remove_error = remove_error;
  Diagnose_Withdrawal(result->path, ": still holds its old figures: could not be emptied: ", error,
                      ", nor removed: ", remove_error);
}

}  // namespace

void Leave_No_Result(const char* reason, bool wait_ended) noexcept {
  Diagnose_Raw(reason);
  if (!wait_ended) return;
  // A total or ledger that is missing, or a directory in its place, claims no result.
  Withdrawal results[] = {
      {"", BUS_TOTAL_FILE}, {"", METRO_TOTAL_FILE}, {"the ledger ", Ledger_Path()}};
  for (Withdrawal& result : results) {
    if (result.path != nullptr) Withdraw(&result);  // a null ledger: none asked for
  }
  // Static: the buffers are kept off a stack that may be nearly full.
  static char report_buffer[TEXT_ROOM];
  Fixed_Text report{report_buffer, sizeof report_buffer};
  Build_Failure_Report(reason, results, 3, &report);
  Replace_Or_Remove(REPORT_FILE, report.text, report.used);
  static char json_buffer[TEXT_ROOM];
  Fixed_Text json{json_buffer, sizeof json_buffer};
  Build_Failure_Json(reason, &json);
  Replace_Or_Remove(REPORT_JSON_FILE, json.text, json.used);
  static char page[FAILURE_PAGE_MIN];
  Replace_Or_Remove(REPORT_HTML_FILE, page, Build_Failure_Page(reason, page, sizeof page));
  // A signature can only be of an earlier report: it goes.
  Replace_Or_Remove(REPORT_SIG_FILE, nullptr, 0);
}
