// SPDX-License-Identifier: Apache-2.0
// Reading the report pages' figures from a Settlement_Report.json document.
#include "report/Report_Page_Fields.h"

#include <exception>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

// Turns a parsed report document into a Day_Figures that owns copies of what it shows. Read_Day
// fills the single fields itself and hands the one struct to the Read_ helpers, which append rows
// for files, lines, checks, warnings and rejected lines. Lookups go through At, and a failed one
// yields a reference to this shared null, which outlives the call. Figure_Of, Text and Array then
// turn that null into a "-" figure, an empty string or a loop that runs zero times, so a missing
// section needs no check by the caller.
const Report_Json NONE;

// Returns the member of doc named by the first of names it has, or a null value.
const Report_Json& At(const Report_Json& doc, std::initializer_list<const char*> names) {
  // Looking up a name in NONE or in any other non-object gives NONE again, so lookups can be
  // chained without testing each level.
  if (!doc.is_object()) return NONE;
  for (const char* name : names) {
    auto it = doc.find(name);
    // A name that is present but null ends the search too; later names are tried only when earlier
    // ones are absent.
    if (it != doc.end()) return *it;
  }
  return NONE;
}

// Any other type, null included, keeps the defaults: "-" and NaN.
Figure Figure_Of(const Report_Json& v) {
  Figure f;
  if (v.is_number()) {
    f.text = v.dump();
    f.value = v.get<double>();
  } else if (v.is_string()) {  // a figure beyond 64 bits is written as its decimal text
    f.text = v.get<std::string>();
    try {
      f.value = std::stod(f.text);
    } catch (const std::exception&) {
      // The text stays as written, so a page can still show it while Known() is false.
      f.value = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return f;
}

Figure Get(const Report_Json& doc, std::initializer_list<const char*> names) {
  return Figure_Of(At(doc, names));
}

std::string Text(const Report_Json& doc, std::initializer_list<const char*> names) {
  const Report_Json& v = At(doc, names);
  if (v.is_string()) return v.get<std::string>();
  // A value of another type is shown as its JSON text, so the number 12 becomes "12".
  return v.is_null() ? std::string() : v.dump();
}

const Report_Json& Array(const Report_Json& doc, std::initializer_list<const char*> names) {
  const Report_Json& v = At(doc, names);
  return v.is_array() ? v : NONE;
}

// The ordinary and transfer figures of the six lines, in loading order.
void Read_Lines(const Report_Json& doc, Day_Figures* day) {
  const Report_Json& ordinary = At(doc, {FIELD_ORDINARY});
  const Report_Json& transfer = At(doc, {FIELD_TRANSFER});
  Line_Row bus;
  bus.line = 5001;
  bus.ordinary_records = Get(ordinary, {FIELD_BUS_RECORDS});
  bus.ordinary_won = Get(ordinary, {FIELD_BUS_WON});
  day->lines.push_back(bus);
  for (int i = 0; i < 5; ++i) day->lines.push_back(Line_Row{7001 + i, {}, {}, {}, {}});
  for (const Report_Json& m : Array(ordinary, {FIELD_METRO_LINES})) {
    // A line that is absent or not an integer becomes 0, which the range test then skips.
    int line = At(m, {FIELD_LINE}).is_number_integer() ? At(m, {FIELD_LINE}).get<int>() : 0;
    if (line < 7001 || line > 7005) continue;
    day->lines[line - 7000].ordinary_records = Get(m, {FIELD_RECORDS});
    day->lines[line - 7000].ordinary_won = Get(m, {FIELD_WON});
  }
  for (const Report_Json& t : Array(transfer, {FIELD_LINES})) {
    int line = At(t, {FIELD_LINE}).is_number_integer() ? At(t, {FIELD_LINE}).get<int>() : 0;
    int i = line == 5001 ? 0 : line >= 7001 && line <= 7005 ? line - 7000 : -1;
    if (i < 0) continue;
    day->lines[i].transfer_records = Get(t, {FIELD_RECORDS});
    day->lines[i].transfer_paid_won = Get(t, {FIELD_PAID_WON});
  }
}

void Read_Transfer(const Report_Json& doc, Day_Figures* day) {
  const Report_Json& t = At(doc, {FIELD_TRANSFER});
  day->transfer_cards = Get(t, {FIELD_CARDS});
  day->transfer_records = Get(t, {FIELD_RECORDS});
  day->transfer_paid = Get(t, {FIELD_PAID_WON});
  // The first name wins when both are present; the second serves older documents.
  day->credited_bus = Get(t, {FIELD_CREDITED_BUS_WON, FIELD_BUS_WON});
  day->credited_metro = Get(t, {FIELD_CREDITED_METRO_WON, FIELD_METRO_WON});
  day->credited_minus_paid = Get(t, {FIELD_CREDITED_MINUS_PAID_WON, FIELD_OLD_CREDITED_MINUS_PAID});
  for (const Report_Json& pair : Array(t, {FIELD_CARDS_BY_RECORDS})) {
    if (pair.is_array() && pair.size() == 2)
      day->cards_by_records.emplace_back(Figure_Of(pair[0]), Figure_Of(pair[1]));
  }
}

void Read_Files(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& f : Array(doc, {FIELD_FILES})) {
    // The values follow the member order of File_Row; two neighbouring figures swapped here would
    // still compile.
    File_Row row{Text(f, {FIELD_NAME}),       Text(f, {FIELD_STATUS}),
                 Get(f, {FIELD_SIZE}),        Text(f, {FIELD_SHA256}),
                 Get(f, {FIELD_LINES_READ}),  Get(f, {FIELD_RECORDS_LOADED}),
                 Get(f, {FIELD_BLANK_LINES}), Get(f, {FIELD_LINES_REJECTED})};
    // Converting NaN to an integer is undefined, so a file without a known count adds nothing to
    // the sum but is still listed.
    if (row.records_loaded.Known())
      day->records_loaded += static_cast<long long>(row.records_loaded.value);
    day->files.push_back(row);
  }
}

void Read_Checks(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& c : Array(doc, {FIELD_CHECKS})) {
    // An absent or non-boolean flag counts as not balanced.
    bool balanced = At(c, {FIELD_BALANCED}).is_boolean() && At(c, {FIELD_BALANCED}).get<bool>();
    day->checks.push_back(Text(c, {FIELD_NAME}) + ": " + Get(c, {FIELD_WHOLE}).text +
                          " = ordinary " + Get(c, {FIELD_ORDINARY}).text + " + transfer " +
                          Get(c, {FIELD_TRANSFER}).text +
                          (balanced ? ": balanced" : ": NOT balanced"));
    // Kept in step with checks: the same index means the same check.
    day->checks_balanced.push_back(balanced);
  }
}

void Read_Warnings_And_Rejected(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& w : Array(doc, {FIELD_WARNINGS})) {
    Warning_Row row{Text(w, {FIELD_FILE}), Text(w, {FIELD_KIND}), Get(w, {FIELD_COUNT}), "", {}};
    const Report_Json& texts = Array(w, {FIELD_FIRST_TEXTS});
    for (const Report_Json& line : Array(w, {FIELD_FIRST_LINES})) {
      if (!row.first_lines.empty()) row.first_lines += ", ";
      row.first_lines += Figure_Of(line).text;
      size_t i = row.first.size();
      std::string text =
          i < texts.size() && texts[i].is_string() ? texts[i].get<std::string>() : "";
      row.first.emplace_back(Figure_Of(line).text, text);
    }
    day->warnings.push_back(row);
  }
  const Report_Json& rejected = Array(doc, {FIELD_REJECTED});
  day->rejected_total = Get(doc, {FIELD_REJECTED_LINES});
  if (!day->rejected_total.Known()) day->rejected_total = Figure_Of(Report_Json(rejected.size()));
  // Finds the group of this file and reason, or appends one with zero counts. The reference is
  // good only until the next append to rejected_groups, so callers use it before calling again.
  auto group_of = [day](const std::string& file, const std::string& reason) -> auto& {
    for (Rejected_Group_Row& g : day->rejected_groups) {
      if (g.file == file && g.reason == reason) return g;
    }
    day->rejected_groups.push_back({file, reason, 0, 0});
    return day->rejected_groups.back();
  };
  for (const Report_Json& g : Array(doc, {FIELD_REJECTED_BY_REASON})) {
    Figure count = Get(g, {FIELD_COUNT});
    group_of(Text(g, {FIELD_FILE}), Text(g, {FIELD_REASON})).count =
        count.Known() ? static_cast<long long>(count.value) : 0;
  }
  // Must be read before the loop, because group_of adds groups there.
  bool counted = !day->rejected_groups.empty();  // else the listed lines are all there is
  for (const Report_Json& r : rejected) {
    Rejected_Row row{Text(r, {FIELD_FILE}), Get(r, {FIELD_LINE}), Text(r, {FIELD_REASON}),
                     Text(r, {FIELD_TEXT})};
    Rejected_Group_Row& g = group_of(row.file, row.reason);
    // Counted before the limit is tested: 25 listed lines of one new group give count 25, shown 20
    // and 20 rows.
    if (!counted) ++g.count;
    if (g.shown == static_cast<long long>(REJECTED_SHOWN)) continue;
    ++g.shown;
    day->rejected.push_back(row);
  }
}

}  // namespace

Day_Figures Read_Day(const Report_Json& doc) {
  Day_Figures day;
  day.format = Get(doc, {FIELD_FORMAT});
  day.status = Text(doc, {FIELD_STATUS});
  day.failure_reason = Text(doc, {FIELD_FAILURE_REASON});
  day.warnings_total = Get(doc, {FIELD_WARNINGS_TOTAL});
  const Report_Json& run = At(doc, {FIELD_RUN});
  day.version = Text(run, {FIELD_VERSION});
  day.business_date = Text(run, {FIELD_BUSINESS_DATE});
  day.directory = Text(run, {FIELD_DIRECTORY});
  day.started = Text(run, {FIELD_STARTED});
  day.finished = Text(run, {FIELD_FINISHED});
  day.go_ahead = Text(run, {FIELD_GO_AHEAD});
  day.repeats = Text(run, {FIELD_REPEATS});
  Read_Files(doc, &day);
  Read_Lines(doc, &day);
  Read_Transfer(doc, &day);
  // FIELD_BUS_WON and FIELD_METRO_WON are also looked up in other sections, so the object passed
  // decides which figure is read.
  const Report_Json& totals = At(doc, {FIELD_TOTALS});
  day.bus_last_tag = Get(totals, {FIELD_BUS_LAST_TAG});
  day.bus_won = Get(totals, {FIELD_BUS_WON});
  day.metro_last_tag = Get(totals, {FIELD_METRO_LAST_TAG});
  day.metro_won = Get(totals, {FIELD_METRO_WON});
  Read_Checks(doc, &day);
  Read_Warnings_And_Rejected(doc, &day);
  return day;
}
