// SPDX-License-Identifier: Apache-2.0
// The HTML settlement pages: one day's page from its Settlement_Report.json document, and one page
// over many days' documents. Pure functions of the documents: each page is one self-contained
// HTML text (inline style and SVG, no script, nothing fetched), and every text taken from a
// document is escaped.
#pragma once

#include <string>
#include <vector>

#include "report/Report_Schema.h"

// Returns "settled", or "settled with warnings" when the day has warnings or rejected lines: a
// rejected line's fare is credited to no one, so it asks for a look as much as a warning does.
const char* Settled_Status(long long warnings, long long rejected);

// Returns what a day settled with warnings asks a look for, e.g. "2 warnings, 1 rejected line";
// empty when it has neither.
std::string Attention_Words(long long warnings, long long rejected);

// Returns the page of one day: status, run, totals, lines, transfer split, cards by records,
// files, warnings and rejected lines; a failed day's page shows its reason.
std::string Render_Day_Page(const Report_Json& day);

// A day whose bus share of the transfer credit lies more than this many percentage points from
// the median of all days is marked.
constexpr double BUS_SHARE_OUTLIER_POINTS = 5.0;

// Fewer days with a bus share than this and no day is marked: there is no median to stand out from.
constexpr size_t BUS_SHARE_DAYS_MIN = 3;

// The bus share of one day's transfer credit, in percent, and how far it lies from the median.
struct Bus_Share {
  bool known = false;  // false when the day has no transfer credit (or failed)
  double percent = 0;
  bool compared = false;  // there were enough days for a median
  double off_median = 0;  // percentage points, signed: above the median is positive
  bool marked = false;
};

// Returns the bus share of each day (bus_won / (bus_won + metro_won) of the transfer credit), the
// median over the days that have one, and marks the days further from it than
// BUS_SHARE_OUTLIER_POINTS.
std::vector<Bus_Share> Bus_Shares(const std::vector<Report_Json>& days);

// Returns the page over the days, in the order given, names[i] naming days[i]: a table of the days
// (status, totals, records, warnings, bus share), a line chart of each operator's total per day
// and the marks of Bus_Shares.
std::string Render_Days_Page(const std::vector<Report_Json>& days,
                             const std::vector<std::string>& names);
