// Reading the report pages' figures from a Settlement_Report.json document. Every field name of
// the document is in this file.
#include "control/Report_Page_Fields.h"

#include <exception>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

// Turns a parsed JSON report into the Day_Figures the pages are drawn from. Read_Day takes the
// top-level fields itself and passes the same document and Day_Figures to one reader per section.
// Lookups go through At, which returns this shared null for a missing member, so a partial
// document yields empty texts, default figures and loops of no passes instead of an exception. It
// has static lifetime because At and Array return references to it.
const Report_Json NONE;

// Returns the member of doc named by the first of names it has, or a null value.
const Report_Json& At(const Report_Json& doc, std::initializer_list<const char*> names) {
  if (!doc.is_object()) return NONE;
  for (const char* name : names) {
    auto it = doc.find(name);
    // A member that is present but null still ends the search; the later names are tried only when
    // the earlier ones are absent.
    if (it != doc.end()) return *it;
  }
  return NONE;
}

// Keeps the figure twice: text holds the document's own digits, while value is a double and exact
// only up to 2^53. Null, booleans and containers leave the default Figure.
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
      // Text that is no number, or is beyond a double's range, keeps its wording but gets NaN as
      // its value.
      f.value = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return f;
}

Figure Get(const Report_Json& doc, std::initializer_list<const char*> names) {
  return Figure_Of(At(doc, names));
}

// A value that is not a string comes back as its JSON text, so a number 3 reads as "3"; missing or
// null gives an empty string.
std::string Text(const Report_Json& doc, std::initializer_list<const char*> names) {
  const Report_Json& v = At(doc, names);
  if (v.is_string()) return v.get<std::string>();
  return v.is_null() ? std::string() : v.dump();
}

const Report_Json& Array(const Report_Json& doc, std::initializer_list<const char*> names) {
  const Report_Json& v = At(doc, names);
  return v.is_array() ? v : NONE;
}

// The ordinary and transfer figures of the six lines, in loading order.
void Read_Lines(const Report_Json& doc, Day_Figures* day) {
  const Report_Json& ordinary = At(doc, {"ordinary"});
  const Report_Json& transfer = At(doc, {"transfer"});
  Line_Row bus;
  bus.line = 5001;
  bus.ordinary_records = Get(ordinary, {"bus_records"});
  bus.ordinary_won = Get(ordinary, {"bus_won"});
  day->lines.push_back(bus);
  // The bus row is at index 0 and 7001 to 7005 follow, so line - 7000 is a metro line's index:
  // 7003 is row 3. Both loops below rely on this order.
  for (int i = 0; i < 5; ++i) day->lines.push_back(Line_Row{7001 + i, {}, {}, {}, {}});
  for (const Report_Json& m : Array(ordinary, {"metro_lines"})) {
    int line = At(m, {"line"}).is_number_integer() ? At(m, {"line"}).get<int>() : 0;
    // Guards the index: a missing or non-integer line became 0 above and is dropped here.
    if (line < 7001 || line > 7005) continue;
    day->lines[line - 7000].ordinary_records = Get(m, {"records"});
    day->lines[line - 7000].ordinary_won = Get(m, {"won"});
  }
  for (const Report_Json& t : Array(transfer, {"lines"})) {
    int line = At(t, {"line"}).is_number_integer() ? At(t, {"line"}).get<int>() : 0;
    int i = line == 5001 ? 0 : line >= 7001 && line <= 7005 ? line - 7000 : -1;
    if (i < 0) continue;
    day->lines[i].transfer_records = Get(t, {"records"});
    day->lines[i].transfer_paid_won = Get(t, {"paid_won"});
  }
}

void Read_Transfer(const Report_Json& doc, Day_Figures* day) {
  const Report_Json& t = At(doc, {"transfer"});
  day->transfer_cards = Get(t, {"cards"});
  day->transfer_records = Get(t, {"records"});
  day->transfer_paid = Get(t, {"paid_won"});
  day->credited_bus = Get(t, {"credited_bus_won", "bus_won"});
  day->credited_metro = Get(t, {"credited_metro_won", "metro_won"});
  day->credited_minus_paid = Get(t, {"credited_minus_paid_won", "credited_minus_paid"});
  for (const Report_Json& pair : Array(t, {"cards_by_records"})) {
    if (pair.is_array() && pair.size() == 2)
      day->cards_by_records.emplace_back(Figure_Of(pair[0]), Figure_Of(pair[1]));
  }
}

void Read_Files(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& f : Array(doc, {"files"})) {
    File_Row row{Text(f, {"name"}),       Text(f, {"status"}),       Get(f, {"size"}),
                 Text(f, {"sha256"}),     Get(f, {"lines_read"}),    Get(f, {"records_loaded"}),
                 Get(f, {"blank_lines"}), Get(f, {"lines_rejected"})};
    // A file without this figure adds nothing to the day's sum but still gets its row.
    if (row.records_loaded.Known())
      day->records_loaded += static_cast<long long>(row.records_loaded.value);
    day->files.push_back(row);
  }
}

void Read_Checks(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& c : Array(doc, {"checks"})) {
    // The verdict is the document's own and is not recomputed from the figures; a missing or
    // non-boolean one counts as not balanced.
    bool balanced = At(c, {"balanced"}).is_boolean() && At(c, {"balanced"}).get<bool>();
    day->checks.push_back(Text(c, {"name"}) + ": " + Get(c, {"whole"}).text + " = ordinary " +
                          Get(c, {"ordinary"}).text + " + transfer " + Get(c, {"transfer"}).text +
                          (balanced ? ": balanced" : ": NOT balanced"));
    day->checks_balanced.push_back(balanced);
  }
}

void Read_Warnings_And_Rejected(const Report_Json& doc, Day_Figures* day) {
  for (const Report_Json& w : Array(doc, {"warnings"})) {
    Warning_Row row{Text(w, {"file"}), Text(w, {"kind"}), Get(w, {"count"}), "", {}};
    const Report_Json& texts = Array(w, {"first_texts"});
    for (const Report_Json& line : Array(w, {"first_lines"})) {
      if (!row.first_lines.empty()) row.first_lines += ", ";
      row.first_lines += Figure_Of(line).text;
      // One pair is appended per pass, so the size so far is this line's index in first_texts. A
      // shorter or missing text list gives empty texts.
      size_t i = row.first.size();
      std::string text =
          i < texts.size() && texts[i].is_string() ? texts[i].get<std::string>() : "";
      row.first.emplace_back(Figure_Of(line).text, text);
    }
    day->warnings.push_back(row);
  }
  const Report_Json& rejected = Array(doc, {"rejected"});
  day->rejected_total = Get(doc, {"rejected_lines"});
  // Without a total in the document, the number of listed lines stands in, which is 0 when there
  // is no list.
  if (!day->rejected_total.Known()) day->rejected_total = Figure_Of(Report_Json(rejected.size()));
  auto group_of = [day](const std::string& file, const std::string& reason) -> auto& {
    for (Rejected_Group_Row& g : day->rejected_groups) {
      if (g.file == file && g.reason == reason) return g;
    }
    day->rejected_groups.push_back({file, reason, 0, 0});
    return day->rejected_groups.back();
  };
  for (const Report_Json& g : Array(doc, {"rejected_by_reason"})) {
    Figure count = Get(g, {"count"});
    group_of(Text(g, {"file"}), Text(g, {"reason"})).count =
        count.Known() ? static_cast<long long>(count.value) : 0;
  }
  // Taken before the loop, since group_of adds groups as it goes. When the document gave counts,
  // the listed lines must not be added again: a group of 40 with 10 listed stays 40.
  bool counted = !day->rejected_groups.empty();  // else the listed lines are all there is
  for (const Report_Json& r : rejected) {
    Rejected_Row row{Text(r, {"file"}), Get(r, {"line"}), Text(r, {"reason"}), Text(r, {"text"})};
    Rejected_Group_Row& g = group_of(row.file, row.reason);
    if (!counted) ++g.count;
    // The cap holds per file and reason, and comes after the counting so that lines beyond it
    // still count.
    if (g.shown == static_cast<long long>(REJECTED_SHOWN)) continue;
    ++g.shown;
    day->rejected.push_back(row);
  }
}

}  // namespace

// A failed run's document holds just format, status and failure_reason; the result then has the
// six line rows with default figures, a rejected total of 0 and no files, checks or warnings.
Day_Figures Read_Day(const Report_Json& doc) {
  Day_Figures day;
  day.format = Get(doc, {"format"});
  day.status = Text(doc, {"status"});
  day.failure_reason = Text(doc, {"failure_reason"});
  day.warnings_total = Get(doc, {"warnings_total"});
  const Report_Json& run = At(doc, {"run"});
  day.version = Text(run, {"version"});
  day.started = Text(run, {"started"});
  day.finished = Text(run, {"finished"});
  day.go_ahead = Text(run, {"go_ahead"});
  Read_Files(doc, &day);
  Read_Lines(doc, &day);
  Read_Transfer(doc, &day);
  const Report_Json& totals = At(doc, {"totals"});
  day.bus_last_tag = Get(totals, {"bus_last_tag"});
  day.bus_won = Get(totals, {"bus_won"});
  day.metro_last_tag = Get(totals, {"metro_last_tag"});
  day.metro_won = Get(totals, {"metro_won"});
  Read_Checks(doc, &day);
  Read_Warnings_And_Rejected(doc, &day);
  return day;
}
