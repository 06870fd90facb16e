// SPDX-License-Identifier: Apache-2.0
// Listing an archive's entries, reading their reports and checking each one's link.
#include "control/Audit_Entries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "control/Audit_Command_Line.h"
#include "platform/Diagnostics.h"
#include "platform/Directory_Calls.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"
#include "platform/Sha256.h"
#include "report/Report_Schema.h"

namespace {

// Finds the day directories under an archive root, loads each one's settlement report and tests
// whether its link agrees with the entry before it. List_Entries fills in names, days and
// correction numbers and sorts them; Read_Entry then adds the bytes, digest, figures and link, or
// a problem text. Link_Problems compares those fields with the neighbour that Expected_Previous
// picks. The list must therefore be in List_Entries' order, and the entries concerned must have
// been read, before links are checked.
constexpr char REPORT_JSON[] = "Settlement_Report.json";

// Returns the records of the transfer lines of doc: the bus line's, or the metro lines' sum.
long long Transfer_Records(const Report_Json& doc, bool bus) {
  long long records = 0;
  for (const Report_Json& line : doc.at(FIELD_TRANSFER).at(FIELD_LINES)) {
    const bool is_bus = line.at(FIELD_LINE).get<int>() == 5001;
    if (is_bus == bus) records += line.at(FIELD_RECORDS).get<long long>();
  }
  return records;
}

// Reads the figures and the link of doc into *entry. Throws nlohmann's exceptions on a field
// missing or of another type.
void Take_Figures(const Report_Json& doc, Audit_Entry* entry) {
  entry->status = doc.at(FIELD_STATUS).get<std::string>();
  // A missing business date becomes an empty string instead of an exception. Link_Problems then
  // reports it, because it differs from the entry's day.
  entry->business_date = doc.at(FIELD_RUN).value(FIELD_BUSINESS_DATE, std::string());
  const Report_Json& totals = doc.at(FIELD_TOTALS);
  entry->bus_won = totals.at(FIELD_BUS_WON).get<long long>();
  entry->metro_won = totals.at(FIELD_METRO_WON).get<long long>();
  const Report_Json& ordinary = doc.at(FIELD_ORDINARY);
  // Ordinary and transfer records sit in separate sections of the report, so an operator's count
  // is the sum of both.
  entry->bus_records =
      ordinary.at(FIELD_BUS_RECORDS).get<long long>() + Transfer_Records(doc, true);
  entry->metro_records =
      ordinary.at(FIELD_METRO_RECORDS).get<long long>() + Transfer_Records(doc, false);
  // A report without a link is still readable: its figures stand, and Link_Problems reports the
  // absent link.
  entry->linked = doc.contains(FIELD_ARCHIVE);
  if (!entry->linked) return;
  const Report_Json& link = doc.at(FIELD_ARCHIVE);
  entry->link_entry = link.at(FIELD_ENTRY).get<std::string>();
  const Report_Json& previous = link.at(FIELD_PREVIOUS);
  const Report_Json& digest = link.at(FIELD_PREVIOUS_SHA256);
  // JSON null means that there is no previous entry. It becomes the empty string, the same value
  // Expected_Previous returns for the first entry, so the two compare equal.
  entry->link_previous = previous.is_null() ? std::string() : previous.get<std::string>();
  entry->link_previous_sha256 = digest.is_null() ? std::string() : digest.get<std::string>();
}

}  // namespace

bool Entry_Name(const std::string& name, std::string* day, int* correction) {
  // The length test comes first so that the first ten characters exist. The outputs are written
  // once the day is accepted, so they may have changed even when a bad suffix makes the result
  // false.
  if (name.size() < 10 || !Is_Audit_Day(name.substr(0, 10).c_str())) return false;
  *day = name.substr(0, 10);
  *correction = 0;
  if (name.size() == 10) return true;
  // ".N": N a whole number from 1, written without leading zeros.
  if (name[10] != '.' || name.size() == 11 || name.size() > 20 || name[11] == '0') return false;
  // The size limit of 20 leaves at most nine digits after the dot, so n cannot overflow.
  // "2024-03-05.12" gives n = 1, then 12.
  long long n = 0;
  for (size_t i = 11; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  // The cap also keeps the value within int for the cast that follows.
  if (n > 1000000) return false;
  *correction = static_cast<int>(n);
  return true;
}

std::vector<Audit_Entry> List_Entries(const std::string& root) {
  std::vector<std::string> names;
  std::string error;
  if (!List_Directory(root, &names, &error)) Fail_Run(error);
  std::vector<Audit_Entry> entries;
  for (const std::string& name : names) {
    Audit_Entry entry;
    entry.name = name;
    std::string path = root;
    path += '/';
    path += name;
    std::error_code failed;
    // Other names and plain files are skipped silently. An error from is_directory counts as not
    // being a directory.
    if (Entry_Name(name, &entry.day, &entry.correction) &&
        std::filesystem::is_directory(path, failed)) {
      entries.push_back(entry);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Audit_Entry& a, const Audit_Entry& b) {
    // Days compare as text, and corrections as numbers: DAY.2 comes before DAY.10, which sorting
    // by name would reverse.
    return a.day != b.day ? a.day < b.day : a.correction < b.correction;
  });
  return entries;
}

void Read_Entry(const std::string& root, Audit_Entry* entry) {
  const std::string path = root + "/" + entry->name + "/" + REPORT_JSON;
  std::string error;
  File_Outcome got = Read_Whole_File(The_Disk, path, &entry->json, &error);
  if (got != FILE_DONE) {
    entry->problem = got == FILE_MISSING ? path + ": missing" : error;
    return;
  }
  // The digest covers the raw bytes and is taken before parsing, so a report that does not parse
  // still has a digest for the next entry's link to be compared with.
  Sha256 digest;
  digest.Update(entry->json.data(), entry->json.size());
  entry->json_sha256 = digest.Hex_Digest();
  try {
    Take_Figures(Report_Json::parse(entry->json), entry);
  } catch (const Report_Json::exception& e) {
    entry->problem = path + ": not a settlement report: " + e.what();
  }
}

std::string Expected_Previous(const std::vector<Audit_Entry>& entries, size_t i) {
  const Audit_Entry& entry = entries[i];
  // The first correction follows DAY itself, which has no suffix; DAY.3 follows DAY.2. The name is
  // built without looking whether that entry exists.
  if (entry.correction == 1) return entry.day;
  if (entry.correction > 1) return entry.day + "." + std::to_string(entry.correction - 1);
  // Walks back to the nearest earlier day's first entry, passing over corrections: after DAY and
  // DAY.1, the next day still links to DAY. With i = 0 the loop does not run.
  for (size_t j = i; j-- > 0;) {
    if (entries[j].correction == 0 && entries[j].day < entry.day) return entries[j].name;
  }
  return std::string();
}

std::vector<std::string> Link_Problems(const std::vector<Audit_Entry>& entries, size_t i) {
  const Audit_Entry& entry = entries[i];
  // Both early returns come before the link fields are used, since those were not filled in.
  if (!entry.problem.empty()) return {"chain broken: its report cannot be read"};
  if (!entry.linked) return {"chain broken: its report holds no link to the entry before it"};
  std::vector<std::string> problems;
  if (entry.link_entry != entry.name) {
    problems.push_back("chain broken: its report is that of entry " + entry.link_entry +
                       ", not of " + entry.name);
  } else if (entry.business_date != entry.day) {
    problems.push_back("chain broken: its report settles " + entry.business_date);
  }
  const std::string expected = Expected_Previous(entries, i);
  auto shown = [](const std::string& name) { return name.empty() ? std::string("none") : name; };
  if (entry.link_previous != expected) {
    problems.push_back("chain broken: it links to " + shown(entry.link_previous) +
                       ", but the entry before it is " + shown(expected));
    // The digest belongs to the entry the report names, so comparing it with a different entry's
    // digest would say nothing.
    return problems;
  }
  if (expected.empty()) return problems;
  auto previous = std::find_if(entries.begin(), entries.end(),
                               [&](const Audit_Entry& e) { return e.name == expected; });
  // Only a correction can get here: for a day's first entry the expected name was taken from
  // entries itself.
  if (previous == entries.end()) {
    problems.push_back("chain broken: the entry it corrects, " + expected + ", is missing");
  } else if (previous->json_sha256 != entry.link_previous_sha256) {
    problems.push_back("chain broken: the report of " + expected +
                       " is not the one it links to (SHA-256 " + previous->json_sha256 +
                       ", linked " + entry.link_previous_sha256 + ")");
  }
  return problems;
}
