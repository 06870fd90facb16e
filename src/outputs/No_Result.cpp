// SPDX-License-Identifier: Apache-2.0
// Withdrawing a failed run's results without allocating.
#include "outputs/No_Result.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Settlement_Json.h"
#include "outputs/Settlement_Report.h"
#include "outputs/Total_Files.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"
#include "platform/Open_No_Follow.h"
#include "platform/Shown_Text.h"
#include "platform/Utc_Time.h"
#include "report/Html_Parts.h"
#include "report/Report_Schema.h"

namespace {

// Room for the failure report and the failure JSON, for what became of the result files, and
// for one diagnostic line.
constexpr size_t TEXT_ROOM = 12288;
constexpr size_t RESULT_ROOM = 2048;
constexpr size_t LINE_ROOM = 4096;
// The most bytes of a failure's reason in the text report and the JSON (the rest is cut), so
// that the run block and the result always follow it.
constexpr size_t REASON_ROOM = 3072;
// The failure reports cut a batch directory longer than this (in its shown form) after its last
// whole character or \xHH escape within it, and end it with "...".
constexpr size_t DIRECTORY_ROOM = 1024;
// The most bytes of a short text (a version, a date, a time) in the JSON, and the room the JSON
// keeps for its end whatever it holds.
constexpr size_t SHORT_ROOM = 128;
constexpr size_t JSON_END_ROOM = 512;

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
const char* Reason_Of(int error) { return Open_Error_Reason(error); }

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

// What became of the result files, as one clause: "Total_Bus_Data.txt is removed,
// Total_Metro_Data.txt is left empty and enable.txt is not set to 0"; one that could be neither
// emptied nor removed is named as still holding its old figures, with both reasons.
void Build_Result(const Withdrawal results[], int n, Fixed_Text* report) {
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
  report->Add_Cut(" and enable.txt is not set to 0");
}

// The run block of the failure reports: texts of Counts.run (the directory cut to
// DIRECTORY_ROOM) and the moment of the failure.
struct Failed_Run {
  const char* version;
  const char* business_date;
  const char* directory;
  const char* started;
  const char* finished;
};

// Returns the run block of identity, with the time now written into finished (32 bytes) and the
// directory, cut to DIRECTORY_ROOM, into directory (DIRECTORY_ROOM + 4 bytes).
Failed_Run Failed_Run_Of(const Run_Identity& identity, char* finished, char* directory) {
  Utc_Now_Iso8601(finished, 32);
  const std::string& whole = identity.directory;
  size_t kept = Shown_Cut(whole.data(), whole.size(), DIRECTORY_ROOM);
  std::memcpy(directory, whole.data(), kept);
  if (kept < whole.size()) {
    std::memcpy(directory + kept, "...", 3);
    kept += 3;
  }
  directory[kept] = '\0';
  return {identity.version.c_str(), identity.business_date.c_str(), directory,
          identity.started.c_str(), finished};
}

// Adds "label: text\n".
void Add_Line(const char* label, const char* text, Fixed_Text* report) {
  report->Add_Cut(label);
  report->Add_Cut(": ");
  report->Add_Cut(text);
  report->Add_Cut("\n");
}

// The failure report: the status line with the reason, the run block in the settled report's
// "label: value" form, and the result line.
void Build_Failure_Report(const char* reason, const Failed_Run& run, const char* result,
                          Fixed_Text* report) {
  report->Add_Cut("status: failed: ");
  if (!Add_Shown(report, reason, std::strlen(reason), REASON_ROOM)) report->Add_Cut("...");
  report->Add_Cut("\nSettlement report\n\nRun\n");
  Add_Line("version", run.version, report);
  Add_Line("business date", run.business_date, report);
  Add_Line("batch directory", run.directory, report);
  Add_Line("started", run.started, report);
  Add_Line("finished", run.finished, report);
  report->Add_Cut("\nresult: none; ");
  report->Add_Cut(result);
  report->Add_Cut("\n");
}

// Adds the shown form of s (Shown_Text.h) as the inside of a JSON string, quotes and backslashes
// escaped, so the document is valid JSON and valid UTF-8 whatever s holds. Stops with "..."
// before a character or escape that would take it past room bytes or leave no room for the
// document's end.
void Add_Json_Escaped(const char* s, Fixed_Text* text, size_t room) {
  const size_t len = std::strlen(s);
  const size_t end = text->used + room;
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
    if (text->used + size > end || text->used + size + JSON_END_ROOM > text->size) {
      (void)text->Add("...");
      return;
    }
    (void)text->Add(unit, size);
    i += n;
  }
}

// Adds before, then "key": "text", text escaped and cut to room bytes.
void Add_Json_Field(const char* before, const char* key, const char* text, Fixed_Text* json,
                    size_t room = SHORT_ROOM) {
  json->Add_Cut(before);
  json->Add_Cut("\"");
  json->Add_Cut(key);
  json->Add_Cut("\": \"");
  Add_Json_Escaped(text, json, room);
  json->Add_Cut("\"");
}

const char* Fate_Of(Withdrawal_Outcome outcome) {
  switch (outcome) {
    case EMPTIED:
      return FATE_EMPTIED;
    case REMOVED:
      return FATE_REMOVED;
    case A_DIRECTORY:
      return FATE_A_DIRECTORY;
    case KEPT:
      break;
  }
  return FATE_KEPT;
}

// The JSON report of a failed run: its status and the reason, the run block, and the fate of
// each result file.
void Build_Failure_Json(const char* reason, const Failed_Run& run, const Withdrawal results[],
                        int n, Fixed_Text* json) {
  static_assert(SETTLEMENT_JSON_FORMAT == 1, "the format written below");
  json->Add_Cut("{\n  \"");
  json->Add_Cut(FIELD_FORMAT);
  json->Add_Cut("\": 1");
  Add_Json_Field(",\n  ", FIELD_STATUS, STATUS_FAILED, json);
  Add_Json_Field(",\n  ", FIELD_FAILURE_REASON, reason, json, REASON_ROOM);
  json->Add_Cut(",\n  \"");
  json->Add_Cut(FIELD_RUN);
  json->Add_Cut("\": {");
  Add_Json_Field("\n    ", FIELD_VERSION, run.version, json);
  Add_Json_Field(",\n    ", FIELD_BUSINESS_DATE, run.business_date, json);
  Add_Json_Field(",\n    ", FIELD_DIRECTORY, run.directory, json, 2 * DIRECTORY_ROOM);
  Add_Json_Field(",\n    ", FIELD_STARTED, run.started, json);
  Add_Json_Field(",\n    ", FIELD_FINISHED, run.finished, json);
  json->Add_Cut("\n  },\n  \"");
  json->Add_Cut(FIELD_RESULT_FILES);
  json->Add_Cut("\": [");
  bool first = true;
  for (int i = 0; i < n; ++i) {
    if (results[i].path == nullptr) continue;
    json->Add_Cut(first ? "\n    {" : ",\n    {");
    first = false;
    Add_Json_Field("", FIELD_FILE, results[i].path, json, DIRECTORY_ROOM);
    Add_Json_Field(", ", FIELD_FATE, Fate_Of(results[i].outcome), json);
    json->Add_Cut("}");
  }
  json->Add_Cut(first ? "]\n}\n" : "\n  ]\n}\n");
}

// Reports a file that could not be withdrawn: "fare-settle: PATH: WHAT: reason[WHAT2: reason2]".
void Diagnose_Withdrawal(const char* path, const char* what, int error, const char* what2 = nullptr,
                         int error2 = 0) {
  char buffer[LINE_ROOM];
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
// in path's place (symbolic, or a name another file shares) is removed, never written through,
// and the file then written in its place.
void Replace_Or_Remove(const char* path, const char* bytes, size_t n) {
  int put_error = n != 0 ? The_Disk->Put_Small_File(path, bytes, n) : 0;
  if (n != 0 && put_error == 0) return;
  int error = The_Disk->Remove_File(path);
  if (error == 0 && Is_Link_Refused(put_error) && The_Disk->Put_Small_File(path, bytes, n) == 0)
    return;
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
  static char finished[32];
  static char directory[DIRECTORY_ROOM + 4];
  const Failed_Run run = Failed_Run_Of(Counts.run, finished, directory);
  static char result_buffer[RESULT_ROOM];
  Fixed_Text result{result_buffer, sizeof result_buffer - 1};  // room for the terminating zero
  Build_Result(results, 3, &result);
  result_buffer[result.used] = '\0';
  static char report_buffer[TEXT_ROOM];
  Fixed_Text report{report_buffer, sizeof report_buffer};
  Build_Failure_Report(reason, run, result_buffer, &report);
  Replace_Or_Remove(REPORT_FILE, report.text, report.used);
  static char json_buffer[TEXT_ROOM];
  Fixed_Text json{json_buffer, sizeof json_buffer};
  Build_Failure_Json(reason, run, results, 3, &json);
  Replace_Or_Remove(REPORT_JSON_FILE, json.text, json.used);
  static char page[FAILURE_PAGE_MIN];
  const Failure_Page_Facts facts{reason,      run.business_date, run.directory, run.version,
                                 run.started, run.finished,      result_buffer};
  Replace_Or_Remove(REPORT_HTML_FILE, page, Build_Failure_Page(facts, page, sizeof page));
  // A signature can only be of an earlier report: it goes.
  Replace_Or_Remove(REPORT_SIG_FILE, nullptr, 0);
}
