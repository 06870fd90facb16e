// The JSON report, built with nlohmann::ordered_json so that its fields keep the order below.
#include "control/Settlement_Json.h"

#include <nlohmann/json.hpp>

#include "Fare_Version.h"
#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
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

Json Files_Json(const Batch_Counts& c) {
  Json files = Json::array();
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const File_Counts& f = c.payment_files[i];
    const File_Digest& d = c.digests[i];
    Json file = {{"name", PAYMENT_FILES[i]}, {"status", File_Status_Text(d)}};
    file["size"] = d.present ? Json(d.size) : Json(nullptr);
    file["sha256"] = d.present ? Json(d.sha256) : Json(nullptr);
    file["lines_read"] = f.lines_read;
    file["records_loaded"] = f.records_loaded;
    file["blank_lines"] = f.blank_lines;
    file["lines_rejected"] = f.lines_rejected;
    files.push_back(std::move(file));
  }
  return files;
}

Json Ordinary_Json(const Batch_Counts& c) {
  Json lines = Json::array();
  for (int line = 0; line < 5; ++line) {
    lines.push_back({{"line", 7001 + line},
                     {"records", c.metro_line_records[line]},
                     {"won", c.metro_line_won[line]}});
  }
  return {{"bus_records", c.ordinary_bus_records},
          {"bus_won", c.ordinary_bus_won},
          {"metro_records", c.ordinary_metro_records},
          {"metro_won", c.ordinary_metro_won},
          {"metro_lines", std::move(lines)}};
}

Json Transfer_Json(const Batch_Counts& c) {
  return {{"cards", c.transfer_cards},
          {"records", c.transfer_records},
          {"paid_won", c.transfer_paid_won},
          {"credited_bus_won", c.transfer_bus_won},
          {"credited_metro_won", c.transfer_metro_won},
          {"credited_minus_paid_won", Wide_Figure(static_cast<Wide_Int>(c.transfer_bus_won) +
                                                  c.transfer_metro_won - c.transfer_paid_won)}};
}

Json Check_Json(const char* name, Wide_Int whole, int64_t ordinary, int64_t transfer) {
  return {{"name", name},
          {"whole", Wide_Figure(whole)},
          {"ordinary", ordinary},
          {"transfer", transfer},
          {"balanced", whole == static_cast<Wide_Int>(ordinary) + transfer}};
}

Json Checks_Json(const Batch_Counts& c) {
  Wide_Int loaded = 0;
  for (const File_Counts& f : c.payment_files) loaded += f.records_loaded;
  return {Check_Json("records", loaded, c.ordinary_bus_records + c.ordinary_metro_records,
                     c.transfer_records),
          Check_Json("bus total", Total_bus_fee, c.ordinary_bus_won, c.transfer_bus_won),
          Check_Json("metro total", Total_metro_fee, c.ordinary_metro_won, c.transfer_metro_won)};
}

// One entry per kind that occurred; "file" is null for the run's own warnings.
void Add_Warnings(Json* warnings, const char* file, const Warning_Tally tallies[]) {
  for (int k = 0; k < WARNING_KIND_COUNT; ++k) {
    const Warning_Tally& t = tallies[k];
    if (t.count == 0) continue;
    Json lines = Json::array();
    for (int i = 0; i < t.lines_kept; ++i) lines.push_back(t.first_lines[i]);
    warnings->push_back({{"file", file == nullptr ? Json(nullptr) : Json(file)},
                         {"kind", Warning_Kind_Name(static_cast<Warning_Kind>(k))},
                         {"count", t.count},
                         {"first_lines", std::move(lines)}});
  }
}

Json Warnings_Json(const Batch_Counts& c) {
  Json warnings = Json::array();
  Add_Warnings(&warnings, nullptr, c.run_warnings);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i)
    Add_Warnings(&warnings, PAYMENT_FILES[i], c.warnings[i]);
  return warnings;
}

}  // namespace

std::string Settlement_Json_Head() {
  const Batch_Counts& c = Counts;
  long long warnings = Warnings_Total();
  long long rejected = 0;
  for (const File_Counts& f : c.payment_files) rejected += f.lines_rejected;
  Json doc = {{"format", SETTLEMENT_JSON_FORMAT},
              {"status", warnings > 0 ? "settled with warnings" : "settled"},
              {"warnings_total", warnings}};
  doc["run"] = {{"version", FARE_VERSION_TEXT},
                {"started", c.run.started},
                {"finished", c.run.finished},
                {"go_ahead", Go_Ahead_Text(c.run)},
                {"go_ahead_poll", c.run.go_ahead_poll > 0 ? Json(c.run.go_ahead_poll) : Json()}};
  doc["files"] = Files_Json(c);
  doc["ordinary"] = Ordinary_Json(c);
  doc["transfer"] = Transfer_Json(c);
  doc["totals"] = {{"bus_last_tag", bus_LastTag},
                   {"bus_won", Total_bus_fee},
                   {"metro_last_tag", metro_LastTag},
                   {"metro_won", Total_metro_fee}};
  doc["checks"] = Checks_Json(c);
  doc["warnings"] = Warnings_Json(c);
  doc["rejected_lines"] = rejected;
  return doc.dump(2);
}

void Write_Settlement_Json() {
  std::string head = Settlement_Json_Head();
  head.resize(head.size() - 2);  // "\n}": the rejected lines and the end follow
  Output_File out;
  out.Open(REPORT_JSON_FILE);
  out.Put(head);
  // One entry per rejected line, each dumped alone: there may be millions, and a document of them
  // all would cost far more memory than the lines themselves.
  out.Put(std::string(",\n  \"rejected\": ["));
  bool first = true;
  for (const Rejected_Line& r : Counts.rejected) {
    out.Put(std::string(first ? "\n    " : ",\n    "));
    first = false;
    out.Put(Json({{"file", r.file}, {"line", r.line}, {"reason", r.reason}}).dump());
  }
  out.Put(std::string(first ? "]\n}\n" : "\n  ]\n}\n"));
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}
