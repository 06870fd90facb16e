// SPDX-License-Identifier: Apache-2.0
// The figures the report pages show, read from one Settlement_Report.json document by the field
// names of Report_Schema.h.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "report/Report_Schema.h"

// One figure: its text exactly as the document has it ("-" when absent) and its value for charts
// (NaN when absent or not a number).
struct Figure {
  std::string text = "-";
  double value = std::numeric_limits<double>::quiet_NaN();
  bool Known() const { return !std::isnan(value); }
};

struct File_Row {
  std::string name, status;  // status: "present", "missing", ...
  Figure size;
  std::string sha256;
  Figure lines_read, records_loaded, blank_lines, lines_rejected;
};

// One payment line (5001, 7001 to 7005): its ordinary fares and the transfer records moved out.
struct Line_Row {
  int line = 0;
  Figure ordinary_records, ordinary_won, transfer_records, transfer_paid_won;
};

struct Warning_Row {
  std::string file;  // empty for the run's own
  std::string kind;
  Figure count;
  std::string first_lines;                                 // "3, 9, 12"
  std::vector<std::pair<std::string, std::string>> first;  // (line, visible text), when given
};

struct Rejected_Row {
  std::string file;
  Figure line;
  std::string reason, text;
};

// How many lines one file left out for one reason, and how many of them the page lists.
struct Rejected_Group_Row {
  std::string file, reason;
  long long count = 0;
  long long shown = 0;
};

struct Day_Figures {
  Figure format;
  std::string status;  // "settled", "settled with warnings", "failed"
  std::string failure_reason;
  Figure warnings_total;
  std::string version, business_date, directory, started, finished, go_ahead;
  std::string repeats;  // the date of the batch the run settled again; empty when none
  std::vector<File_Row> files;
  std::vector<Line_Row> lines;
  Figure transfer_cards, transfer_records, transfer_paid, credited_bus, credited_metro,
      credited_minus_paid;
  std::vector<std::pair<Figure, Figure>> cards_by_records;  // (records, cards), ascending
  Figure bus_last_tag, bus_won, metro_last_tag, metro_won;
  std::vector<std::string> checks;  // "records: 7 = ordinary 5 + transfer 2: balanced"
  std::vector<bool> checks_balanced;
  std::vector<Warning_Row> warnings;
  Figure rejected_total;
  std::vector<Rejected_Row> rejected;  // at most REJECTED_SHOWN of each file and reason
  std::vector<Rejected_Group_Row> rejected_groups;
  long long records_loaded = 0;  // over all files
};

// The rejected lines of each file and reason a page lists; the rest are counted.
constexpr size_t REJECTED_SHOWN = 20;

// Reads what the pages show from doc. A field that is absent or of another type reads as absent.
Day_Figures Read_Day(const Report_Json& doc);
