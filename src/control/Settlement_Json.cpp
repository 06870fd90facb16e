// The JSON report, built with nlohmann::ordered_json so that its fields keep the order below.
#include "control/Settlement_Json.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "control/Report_Page.h"
#include "control/Report_Page_Counts.h"
#include "control/Report_Page_Fields.h"
#include "control/Settlement_Report.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"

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
  Json& files = (*doc)["files"] = Json::array();
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const File_Counts& f = c.payment_files[i];
    const File_Digest& d = c.digests[i];
    Json& file = New_Object_In(&files);
    file["name"] = PAYMENT_FILES[i];
    file["status"] = File_Status_Text(d);
    file["size"] = d.present ? Json(d.size) : Json(nullptr);
    file["sha256"] = d.present ? Json(d.sha256) : Json(nullptr);
    file["lines_read"] = f.lines_read;
    file["records_loaded"] = f.records_loaded;
    file["blank_lines"] = f.blank_lines;
    file["lines_rejected"] = f.lines_rejected;
  }
}

void Put_Ordinary(Json* doc, const Batch_Counts& c) {
  Json& ordinary = Make_Object(&(*doc)["ordinary"], 5);
  ordinary["bus_records"] = c.ordinary_bus_records;
  ordinary["bus_won"] = c.ordinary_bus_won;
  ordinary["metro_records"] = c.ordinary_metro_records;
  ordinary["metro_won"] = c.ordinary_metro_won;
  Json& lines = ordinary["metro_lines"] = Json::array();
  for (int line = 0; line < 5; ++line) {
    Json& entry = New_Object_In(&lines);
    entry["line"] = 7001 + line;
    entry["records"] = c.metro_line_records[line];
    entry["won"] = c.metro_line_won[line];
  }
}

void Put_Transfer_And_Totals(Json* doc, const Batch_Counts& c) {
  // Room for the page's figures too (Add_Page_Figures), so the object never grows.
  Json& transfer = Make_Object(&(*doc)["transfer"], 8);
  transfer["cards"] = c.transfer_cards;
  transfer["records"] = c.transfer_records;
  transfer["paid_won"] = c.transfer_paid_won;
  transfer["credited_bus_won"] = c.transfer_bus_won;
  transfer["credited_metro_won"] = c.transfer_metro_won;
  transfer["credited_minus_paid_won"] = Wide_Figure(static_cast<Wide_Int>(c.transfer_bus_won) +
                                                    c.transfer_metro_won - c.transfer_paid_won);
  Json& totals = (*doc)["totals"] = Json::object();
  totals["bus_last_tag"] = bus_LastTag;
  totals["bus_won"] = Total_bus_fee;
  totals["metro_last_tag"] = metro_LastTag;
  totals["metro_won"] = Total_metro_fee;
}

void Put_Check(Json* checks, const char* name, Wide_Int whole, int64_t ordinary, int64_t transfer) {
  Json& check = New_Object_In(checks);
  check["name"] = name;
  check["whole"] = Wide_Figure(whole);
  check["ordinary"] = ordinary;
  check["transfer"] = transfer;
  check["balanced"] = whole == static_cast<Wide_Int>(ordinary) + transfer;
}

void Put_Checks(Json* doc, const Batch_Counts& c) {
  Json& checks = (*doc)["checks"] = Json::array();
  Wide_Int loaded = 0;
  for (const File_Counts& f : c.payment_files) loaded += f.records_loaded;
  Put_Check(&checks, "records", loaded, c.ordinary_bus_records + c.ordinary_metro_records,
            c.transfer_records);
  Put_Check(&checks, "bus total", Total_bus_fee, c.ordinary_bus_won, c.transfer_bus_won);
  Put_Check(&checks, "metro total", Total_metro_fee, c.ordinary_metro_won, c.transfer_metro_won);
}

// One entry per kind that occurred; "file" is null for the run's own warnings.
void Put_Warnings_Of(Json* warnings, const char* file, const Warning_Tally tallies[]) {
  for (int k = 0; k < WARNING_KIND_COUNT; ++k) {
    const Warning_Tally& t = tallies[k];
    if (t.count == 0) continue;
    Json& entry = New_Object_In(warnings);
    Make_Object(&entry, 5);
    entry["file"] = file == nullptr ? Json(nullptr) : Json(file);
    entry["kind"] = Warning_Kind_Name(static_cast<Warning_Kind>(k));
    entry["count"] = t.count;
    Json& lines = entry["first_lines"] = Json::array();
    for (int i = 0; i < t.lines_kept; ++i) lines.push_back(t.first_lines[i]);
    Json& texts = entry["first_texts"] = Json::array();
    for (int i = 0; i < t.lines_kept; ++i) texts.push_back(t.first_texts[i]);
  }
}

void Put_Run(Json* doc, const Run_Identity& run) {
  Json& r = (*doc)["run"] = Json::object();
  r["version"] = run.version;
  r["started"] = run.started;
  r["finished"] = run.finished;
  r["go_ahead"] = Go_Ahead_Text(run);
  r["go_ahead_poll"] = run.go_ahead_poll > 0 ? Json(run.go_ahead_poll) : Json(nullptr);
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
  Json& out = (*doc)["rejected_by_reason"] = Json::array();
  for (const Rejected_Group& g : groups) {
    Json& entry = New_Object_In(&out);
    entry["file"] = g.file;
    entry["reason"] = g.reason;
    entry["count"] = g.count;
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
  Json& doc = Make_Object(&The_Document(), 15);
  doc["format"] = SETTLEMENT_JSON_FORMAT;
  doc["status"] = Settled_Status(warnings, rejected);
  doc["warnings_total"] = warnings;
  Put_Run(&doc, c.run);
  Put_Files(&doc, c);
  Put_Ordinary(&doc, c);
  Put_Transfer_And_Totals(&doc, c);
  Add_Page_Figures(&doc);
  Put_Checks(&doc, c);
  Json& all_warnings = doc["warnings"] = Json::array();
  Put_Warnings_Of(&all_warnings, nullptr, c.run_warnings);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    Put_Warnings_Of(&all_warnings, PAYMENT_FILES[i], c.warnings[i]);
  }
  doc["rejected_lines"] = rejected;
  Put_Rejected_Groups(&doc, c.rejected);
  return doc.dump(2);
}

std::string Settlement_Page() {
  // The document as Settlement_Json_Head left it, with the rejected lines the page shows: the
  // first of each file and reason.
  Json& doc = The_Document();
  Json& rejected = doc["rejected"] = Json::array();
  std::vector<Rejected_Group> shown;
  for (const Rejected_Line& r : Counts.rejected.lines) {
    if (++Group_Of(&shown, r).count > static_cast<long long>(REJECTED_SHOWN)) continue;
    Json& entry = New_Object_In(&rejected);
    entry["file"] = r.file;
    entry["line"] = r.line;
    entry["reason"] = r.reason;
    entry["text"] = Rejected_Text(Counts.rejected, r);
  }
  return Render_Day_Page(doc);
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
  out.Put(std::string(",\n  \"rejected\": ["));
  bool first = true;
  for (const Rejected_Line& r : Counts.rejected.lines) {
    out.Put(std::string(first ? "\n    " : ",\n    "));
    first = false;
    out.Put("{\"file\": " + Json(r.file).dump() + ", \"line\": " + std::to_string(r.line) +
            ", \"reason\": " + Json(r.reason).dump() +
            ", \"text\": " + Json(Rejected_Text(Counts.rejected, r)).dump() + "}");
  }
  out.Put(std::string(first ? "]\n}\n" : "\n  ]\n}\n"));
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}
