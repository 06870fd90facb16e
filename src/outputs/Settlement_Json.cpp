// SPDX-License-Identifier: Apache-2.0
// The JSON report, built with nlohmann::ordered_json so that its fields keep the order below.
#include "outputs/Settlement_Json.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Archive.h"
#include "outputs/Report_Page_Counts.h"
#include "outputs/Run_Figures.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"
#include "report/Report_Page.h"
#include "report/Report_Page_Fields.h"
#include "report/Report_Schema.h"

using Json = nlohmann::ordered_json;

namespace {

// 128 bits, so that a difference or a sum of two 64-bit figures never wraps.
__extension__ typedef __int128 Wide_Int;
__extension__ typedef unsigned __int128 Wide_Unsigned;

// A 128-bit figure as a JSON integer; one outside the 64-bit range (never for real fares) as its
// decimal text.
Json Wide_Figure(Wide_Int value) {
  if (value >= INT64_MIN && value <= INT64_MAX) return static_cast<int64_t>(value);
  std::string digits;
  bool negative = value < 0;
  auto magnitude = static_cast<Wide_Unsigned>(value);
  if (negative) magnitude = 0 - magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

// Every container below is made empty inside its parent and filled in place, and no value outside
// the document is more than a scalar: destroying a non-empty nlohmann container allocates (it
// flattens the tree onto a heap stack), which would end a run that has run out of memory by
// std::terminate instead of as a failure.

// Makes *slot an empty object with room for `keys` fields. An object is a vector of pairs whose
// keys are const: growing it copies every field, and a failed copy destroys the copies made. An
// object that will hold containers gets its room first, so it never grows.
Json& Make_Object(Json* slot, size_t keys) {
  *slot = Json::object();
  slot->get_ref<Json::object_t&>().reserve(keys);
  return *slot;
}

// Returns a new empty object appended to the array a (arrays grow by moves, which cannot fail).
Json& New_Object_In(Json* a) {
  a->push_back(Json::object());
  return a->back();
}

void Put_Files(Json* doc, const Batch_Counts& c) {
  Json& files = (*doc)[FIELD_FILES] = Json::array();
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const File_Counts& f = c.payment_files[i];
    const File_Digest& d = c.digests[i];
    Json& file = New_Object_In(&files);
    file[FIELD_NAME] = PAYMENT_FILES[i];
    file[FIELD_STATUS] = File_Status_Text(d);
    file[FIELD_SIZE] = d.present ? Json(d.size) : Json(nullptr);
    file[FIELD_SHA256] = d.present ? Json(d.sha256) : Json(nullptr);
    file[FIELD_LINES_READ] = f.lines_read;
    file[FIELD_RECORDS_LOADED] = f.records_loaded;
    file[FIELD_BLANK_LINES] = f.blank_lines;
    file[FIELD_LINES_REJECTED] = f.lines_rejected;
  }
}

void Put_Ordinary(Json* doc, const Batch_Counts& c) {
  Json& ordinary = Make_Object(&(*doc)[FIELD_ORDINARY], 5);
  ordinary[FIELD_BUS_RECORDS] = c.ordinary_bus_records;
  ordinary[FIELD_BUS_WON] = c.ordinary_bus_won;
  ordinary[FIELD_METRO_RECORDS] = c.ordinary_metro_records;
  ordinary[FIELD_METRO_WON] = c.ordinary_metro_won;
  Json& lines = ordinary[FIELD_METRO_LINES] = Json::array();
  for (int line = 0; line < 5; ++line) {
    Json& entry = New_Object_In(&lines);
    entry[FIELD_LINE] = 7001 + line;
    entry[FIELD_RECORDS] = c.metro_line_records[line];
    entry[FIELD_WON] = c.metro_line_won[line];
  }
}

void Put_Transfer_And_Totals(Json* doc, const Batch_Counts& c) {
  // Room for the page's figures too (Add_Page_Figures), so the object never grows.
  Json& transfer = Make_Object(&(*doc)[FIELD_TRANSFER], 8);
  transfer[FIELD_CARDS] = c.transfer_cards;
  transfer[FIELD_RECORDS] = c.transfer_records;
  transfer[FIELD_PAID_WON] = c.transfer_paid_won;
  transfer[FIELD_CREDITED_BUS_WON] = c.transfer_bus_won;
  transfer[FIELD_CREDITED_METRO_WON] = c.transfer_metro_won;
  transfer[FIELD_CREDITED_MINUS_PAID_WON] = Wide_Figure(static_cast<Wide_Int>(c.transfer_bus_won) +
                                                        c.transfer_metro_won - c.transfer_paid_won);
  Json& totals = (*doc)[FIELD_TOTALS] = Json::object();
  totals[FIELD_BUS_LAST_TAG] = bus_LastTag;
  totals[FIELD_BUS_WON] = Total_bus_fee;
  totals[FIELD_METRO_LAST_TAG] = metro_LastTag;
  totals[FIELD_METRO_WON] = Total_metro_fee;
}

void Put_Checks(Json* doc, const Batch_Counts& c) {
  Json& checks = (*doc)[FIELD_CHECKS] = Json::array();
  for (const Check_Figures& figures : Run_Checks(c)) {
    Json& check = New_Object_In(&checks);
    check[FIELD_NAME] = figures.name;
    check[FIELD_WHOLE] = Wide_Figure(figures.whole);
    check[FIELD_ORDINARY] = figures.ordinary;
    check[FIELD_TRANSFER] = figures.transfer;
    check[FIELD_BALANCED] = figures.Balanced();
  }
}

// One entry per file and kind that occurred; FIELD_FILE is null for the run's own warnings.
void Put_Warnings(Json* doc, const Batch_Counts& c) {
  Json& warnings = (*doc)[FIELD_WARNINGS] = Json::array();
  For_Each_Warning(c, [&](const char* file, Warning_Kind kind, const Warning_Tally& t) {
    Json& entry = New_Object_In(&warnings);
    Make_Object(&entry, 5);
    entry[FIELD_FILE] = file == nullptr ? Json(nullptr) : Json(file);
    entry[FIELD_KIND] = Warning_Kind_Name(kind);
    entry[FIELD_COUNT] = t.count;
    Json& lines = entry[FIELD_FIRST_LINES] = Json::array();
    for (int i = 0; i < t.lines_kept; ++i) lines.push_back(t.first_lines[i]);
    Json& texts = entry[FIELD_FIRST_TEXTS] = Json::array();
    for (int i = 0; i < t.lines_kept; ++i) texts.push_back(t.first_texts[i]);
  });
}

void Put_Run(Json* doc, const Run_Identity& run) {
  Json& r = (*doc)[FIELD_RUN] = Json::object();
  r[FIELD_VERSION] = run.version;
  r[FIELD_BUSINESS_DATE] = run.business_date;
  r[FIELD_DIRECTORY] = run.directory;
  r[FIELD_STARTED] = run.started;
  r[FIELD_FINISHED] = run.finished;
  r[FIELD_GO_AHEAD] = Go_Ahead_Text(run);
  r[FIELD_GO_AHEAD_POLL] = run.go_ahead_poll > 0 ? Json(run.go_ahead_poll) : Json(nullptr);
  // The document is kept from render to render: a field of one run only is taken out again.
  if (!run.repeats.empty()) {
    r[FIELD_REPEATS] = run.repeats;
  } else {
    r.erase(FIELD_REPEATS);
  }
}

// With --archive: trans_history.txt's size and digest, and the entry's link to the one before.
void Put_Archive(Json* doc, const Archive_Link& link) {
  Json& history = Make_Object(&(*doc)[FIELD_TRANSFER_HISTORY], 2);
  history[FIELD_SIZE] = link.history_size;
  history[FIELD_SHA256] = link.history_sha256;
  Json& archive = Make_Object(&(*doc)[FIELD_ARCHIVE], 3);
  archive[FIELD_ENTRY] = link.entry;
  archive[FIELD_PREVIOUS] = link.previous.empty() ? Json(nullptr) : Json(link.previous);
  archive[FIELD_PREVIOUS_SHA256] =
      link.previous_sha256.empty() ? Json(nullptr) : Json(link.previous_sha256);
}

// How many lines each payment file left out for each reason, in the order they first occur.
struct Rejected_Group {
  const char* file;
  const char* reason;
  long long count;
};

// Returns the group of r in *groups, added when it is new (groups are few: files times reasons).
Rejected_Group& Group_Of(std::vector<Rejected_Group>* groups, const Rejected_Line& r) {
  for (Rejected_Group& g : *groups) {
    if ((g.file == r.file || std::strcmp(g.file, r.file) == 0) &&
        (g.reason == r.reason || std::strcmp(g.reason, r.reason) == 0))
      return g;
  }
  groups->push_back({r.file, r.reason, 0});
  return groups->back();
}

void Put_Rejected_Groups(Json* doc, const Rejected_Lines& rejected) {
  std::vector<Rejected_Group> groups;
  for (const Rejected_Line& r : rejected.lines) ++Group_Of(&groups, r).count;
  Json& out = (*doc)[FIELD_REJECTED_BY_REASON] = Json::array();
  for (const Rejected_Group& g : groups) {
    Json& entry = New_Object_In(&out);
    entry[FIELD_FILE] = g.file;
    entry[FIELD_REASON] = g.reason;
    entry[FIELD_COUNT] = g.count;
  }
}

// The document, kept for the whole process and never destroyed (see above); each run empties it
// and fills it anew.
Json& The_Document() {
  static Json* doc = new Json(Json::object());
  return *doc;
}

}  // namespace

std::string Settlement_Json_Head() {
  const Batch_Counts& c = Counts;
  long long warnings = Warnings_Total();
  long long rejected = Rejected_Total();
  Json& doc = Make_Object(&The_Document(), 17);
  doc[FIELD_FORMAT] = SETTLEMENT_JSON_FORMAT;
  doc[FIELD_STATUS] = Settled_Status(warnings, rejected);
  doc[FIELD_WARNINGS_TOTAL] = warnings;
  Put_Run(&doc, c.run);
  Put_Files(&doc, c);
  Put_Ordinary(&doc, c);
  Put_Transfer_And_Totals(&doc, c);
  Add_Page_Figures(&doc);
  Put_Checks(&doc, c);
  Put_Warnings(&doc, c);
  if (const Archive_Link* link = Run_Archive_Link()) Put_Archive(&doc, *link);
  doc[FIELD_REJECTED_LINES] = rejected;
  Put_Rejected_Groups(&doc, c.rejected);
  return doc.dump(2);
}

namespace {

// Returns the page of the document as Settlement_Json_Head left it, with the rejected lines the
// page shows: the first of each file and reason.
std::string Settlement_Page() {
  Json& doc = The_Document();
  Json& rejected = doc[FIELD_REJECTED] = Json::array();
  std::vector<Rejected_Group> shown;
  for (const Rejected_Line& r : Counts.rejected.lines) {
    if (++Group_Of(&shown, r).count > static_cast<long long>(REJECTED_SHOWN)) continue;
    Json& entry = New_Object_In(&rejected);
    entry[FIELD_FILE] = r.file;
    entry[FIELD_LINE] = r.line;
    entry[FIELD_REASON] = r.reason;
    entry[FIELD_TEXT] = Rejected_Text(Counts.rejected, r);
  }
  return Render_Day_Page(doc);
}

}  // namespace

void Write_Report_Page() {
  Output_File out;
  out.Open(REPORT_HTML_FILE);
  out.Put(Settlement_Page());
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}

void Write_Settlement_Json(std::string* copy) {
  std::string head = Settlement_Json_Head();
  head.resize(head.size() - 2);  // "\n}": the rejected lines and the end follow
  Output_File out;
  out.Open(REPORT_JSON_FILE);
  out.Keep_Copy(copy);
  out.Put(head);
  // One entry per rejected line, written as it is made (its strings escaped by the library):
  // there may be millions, and a document of them all would cost far more memory than the lines.
  // Each key as the library writes it: quoted, followed by ": ".
  auto key = [](const char* before, const char* name) {
    std::string text = before;
    text += Json(name).dump();
    text += ": ";
    return text;
  };
  out.Put(key(",\n  ", FIELD_REJECTED) + "[");
  bool first = true;
  const std::string file_key = key("{", FIELD_FILE);
  const std::string line_key = key(", ", FIELD_LINE);
  const std::string reason_key = key(", ", FIELD_REASON);
  const std::string text_key = key(", ", FIELD_TEXT);
  std::string entry;
  for (const Rejected_Line& r : Counts.rejected.lines) {
    out.Put(std::string(first ? "\n    " : ",\n    "));
    first = false;
    entry = file_key;
    entry += Json(r.file).dump();
    entry += line_key;
    entry += std::to_string(r.line);
    entry += reason_key;
    entry += Json(r.reason).dump();
    entry += text_key;
    entry += Json(Rejected_Text(Counts.rejected, r)).dump();
    entry += '}';
    out.Put(entry);
  }
  out.Put(std::string(first ? "]\n}\n" : "\n  ]\n}\n"));
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}
