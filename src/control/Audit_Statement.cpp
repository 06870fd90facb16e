// SPDX-License-Identifier: Apache-2.0
// Summing the audited entries by month and for the period; a day counts by its newest entry.
#include "control/Audit_Statement.h"

#include <map>
#include <nlohmann/json.hpp>

#include "report/Report_Schema.h"

namespace {

// The sums of one month or of the period.
struct Sums {
  // Add_Day adds to these figures once per day, from that day's newest readable entry, so a
  // corrected day is not counted twice.
  long long bus_won = 0, metro_won = 0, bus_records = 0, metro_records = 0;
  // Corrections are counted in Sum_Up for each correction entry, including those whose report
  // could not be read.
  int days = 0, corrections = 0;
  std::vector<std::string> warning_days;
};

// Differences are the correction's Won minus those of the entry it corrects, so a negative value
// means the correction lowered the total.
struct Correction {
  std::string entry, corrects;
  long long bus_difference = 0, metro_difference = 0;
};

// The months are keyed by YYYY-MM, and the map's text order is therefore calendar order in both
// outputs.
struct Statement {
  std::string from, to;
  std::map<std::string, Sums> months;
  Sums period;
  std::vector<Correction> corrections;
  long long problems = 0;
  // Days with at least one readable entry; a day whose reports all failed to read is not in it.
  int days = 0;
};

void Add_Day(const Audit_Entry& entry, Sums* sums) {
  sums->bus_won += entry.bus_won;
  sums->metro_won += entry.metro_won;
  sums->bus_records += entry.bus_records;
  sums->metro_records += entry.metro_records;
  ++sums->days;
  // Sum_Up calls this in ascending day order, so the list of days comes out sorted.
  if (entry.status == STATUS_SETTLED_WITH_WARNINGS) sums->warning_days.push_back(entry.day);
}

// A linear search by exact name; nullptr tells the caller that the corrected entry is not among
// the audited ones.
const Audit_Entry* Find(const std::vector<const Audit_Entry*>& entries, const std::string& name) {
  for (const Audit_Entry* entry : entries) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

// Works in two passes: the first counts problems, lists corrections and picks each day's newest
// readable entry; the second adds up only the picked entries. verdicts[i] must belong to
// entries[i], and entries must be in List_Entries' order.
Statement Sum_Up(const std::vector<const Audit_Entry*>& entries,
                 const std::vector<Entry_Verdict>& verdicts) {
  Statement s;
  std::map<std::string, const Audit_Entry*> newest;
  for (size_t i = 0; i < entries.size(); ++i) {
    s.problems += static_cast<long long>(verdicts[i].problems.size());
    // Later entries overwrite earlier ones, so the highest readable correction wins. If DAY and
    // DAY.1 are readable but DAY.2 is not, DAY.1 supplies the figures.
    if (entries[i]->problem.empty()) newest[entries[i]->day] = entries[i];
    if (entries[i]->correction == 0) continue;
    // The same naming as in Expected_Previous: DAY.1 corrects DAY, and DAY.3 corrects DAY.2.
    const std::string corrects =
        entries[i]->correction == 1
            ? entries[i]->day
            : entries[i]->day + "." + std::to_string(entries[i]->correction - 1);
    Correction c{entries[i]->name, corrects, 0, 0};
    // When the corrected entry is not in the list, both differences stay 0.
    if (const Audit_Entry* before = Find(entries, corrects); before != nullptr) {
      // A bus total going from 1500 to 1200 Won gives -300.
      c.bus_difference = entries[i]->bus_won - before->bus_won;
      c.metro_difference = entries[i]->metro_won - before->metro_won;
    }
    s.corrections.push_back(c);
    // The first seven characters are the month: 2024-03-05 gives 2024-03. Indexing creates the
    // month if it is new, so a month may hold corrections and no days.
    ++s.months[entries[i]->day.substr(0, 7)].corrections;
    ++s.period.corrections;
  }
  for (const auto& [day, entry] : newest) {
    Add_Day(*entry, &s.months[day.substr(0, 7)]);
    Add_Day(*entry, &s.period);
  }
  s.days = static_cast<int>(newest.size());
  // front and back need a non-empty list; without entries both dates stay empty. The range runs
  // over all the entries given, readable or not.
  if (!entries.empty()) {
    s.from = entries.front()->day;
    s.to = entries.back()->day;
  }
  return s;
}

// to_string already writes the minus sign, so only a positive number needs one added: 300 gives
// "+300", 0 gives "0".
std::string Signed(long long n) {
  std::string text = n > 0 ? "+" : "";
  text += std::to_string(n);
  return text;
}

// Builds the rest of a line, with its newline; the caller writes the "month" or "period" label in
// front.
std::string Sums_Text(const Sums& sums) {
  std::string warned;
  for (const std::string& day : sums.warning_days) {
    if (!warned.empty()) warned += ", ";
    warned += day;
  }
  return std::to_string(sums.days) + " days; bus " + std::to_string(sums.bus_won) + " Won, " +
         std::to_string(sums.bus_records) + " records; metro " + std::to_string(sums.metro_won) +
         " Won, " + std::to_string(sums.metro_records) +
         " records; days with warnings: " + (warned.empty() ? std::string("none") : warned) +
         "; corrections: " + std::to_string(sums.corrections) + "\n";
}

Report_Json Sums_Json(const Sums& sums) {
  Report_Json j;
  j["days"] = sums.days;
  j["bus_won"] = sums.bus_won;
  j["bus_records"] = sums.bus_records;
  j["metro_won"] = sums.metro_won;
  j["metro_records"] = sums.metro_records;
  j["days_with_warnings"] = sums.warning_days;
  j["corrections"] = sums.corrections;
  return j;
}

}  // namespace

std::string Statement_Text(const std::vector<const Audit_Entry*>& entries,
                           const std::vector<Entry_Verdict>& verdicts) {
  const Statement s = Sum_Up(entries, verdicts);
  std::string text = "statement " + s.from + ".." + s.to + "\n";
  for (const auto& [month, sums] : s.months) text += "month " + month + ": " + Sums_Text(sums);
  text += "period " + s.from + ".." + s.to + ": " + Sums_Text(s.period);
  for (const Correction& c : s.corrections) {
    text += "correction " + c.entry + " of " + c.corrects + ": bus " + Signed(c.bus_difference) +
            " Won, metro " + Signed(c.metro_difference) + " Won\n";
  }
  // A single problem in any verdict turns the closing line into the refusal, although the sums
  // above it are still printed.
  if (s.problems == 0) {
    text += "audited: " + std::to_string(s.days) + " days\n";
  } else {
    text += "NOT audited: " + std::to_string(s.problems) + " problems\n";
  }
  return text;
}

std::string Statement_Json(const std::vector<const Audit_Entry*>& entries,
                           const std::vector<Entry_Verdict>& verdicts, int exit_status) {
  const Statement s = Sum_Up(entries, verdicts);
  Report_Json doc;
  doc["from"] = s.from;
  doc["to"] = s.to;
  // Starting from an explicit array makes an empty list print as [] and not null. The reference
  // points into doc and is finished with before the next key is added; the months and corrections
  // below follow the same pattern.
  Report_Json& listed = doc["entries"] = Report_Json::array();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Audit_Entry& e = *entries[i];
    // Superseded and unreadable entries are listed too; an unreadable one shows whatever figures
    // were set before its reading failed, zeros if none were.
    listed.push_back({{"entry", e.name},
                      {"day", e.day},
                      {"status", e.status},
                      {"bus_won", e.bus_won},
                      {"metro_won", e.metro_won},
                      {"bus_records", e.bus_records},
                      {"metro_records", e.metro_records},
                      {"signature", verdicts[i].signature},
                      {"problems", verdicts[i].problems}});
  }
  Report_Json& months = doc["months"] = Report_Json::array();
  for (const auto& [month, sums] : s.months) {
    Report_Json m = Sums_Json(sums);
    // Sums_Json knows nothing of the month, so it is added here; the period's object goes without
    // one.
    m["month"] = month;
    months.push_back(m);
  }
  doc["period"] = Sums_Json(s.period);
  Report_Json& corrections = doc["corrections"] = Report_Json::array();
  for (const Correction& c : s.corrections) {
    corrections.push_back({{"entry", c.entry},
                           {"corrects", c.corrects},
                           {"bus_won_difference", c.bus_difference},
                           {"metro_won_difference", c.metro_difference}});
  }
  doc["audited_days"] = s.days;
  doc["problems"] = s.problems;
  doc["exit_status"] = exit_status;
  return doc.dump(2) + "\n";
}
