// SPDX-License-Identifier: Apache-2.0
// The HTML page over many days: a table of the days, each operator's total per day, and the days
// whose bus share of the transfer credit stands out from the others.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "report/Html_Parts.h"
#include "report/Report_Page.h"
#include "report/Report_Page_Fields.h"

namespace {

// Returns v rounded to one decimal, a negative that rounds to zero as 0: never "-0.0".
double Tenths(double v) {
  // Rounding -0.04 gives a negative zero, which printf would show with its sign. It compares equal
  // to 0, so the positive literal is returned in its place.
  double r = std::round(v * 10) / 10;
  return r == 0 ? 0.0 : r;
}

// The plus in the format puts a sign on every number, so a day exactly on the median reads "+0.0".
std::string Points_Text(double points) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%+.1f",
                      Tenths(points));  // snprintf cuts, never overflows
  return text;
}

std::string Percent_Text(double percent) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f %%", Tenths(percent));  // snprintf cuts
  return text;
}

// Takes its own copy because it sorts, leaving the caller's order alone. The list must not be
// empty, or the even case would index before its start; Bus_Shares calls it with
// BUS_SHARE_DAYS_MIN values or more. 58, 60, 62 and 70 give 61, the mean of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Status_Cell(const Day_Figures& d) {
  const char* css = d.status == STATUS_SETTLED                 ? "settled"
                    : d.status == STATUS_SETTLED_WITH_WARNINGS ? "warnings"
                                                               : "failed";
  return "<td><span class=\"status " + std::string(css) +
         "\" style=\"font-size:12px;padding:1px 6px\">" +
         Html_Escape(d.status.empty() ? "unknown" : d.status) + "</span></td>";
}

std::string Num_Cell(const std::string& text) {
  return "<td class=\"n\">" + Html_Escape(Grouped(text)) + "</td>";
}

// The sums over the days that settled, for the period's row.
struct Period {
  double bus = 0, metro = 0, records = 0, warnings = 0, rejected = 0;
  size_t settled = 0, failed = 0;
  void Add(const Day_Figures& d) {
    // A failed day is only counted: none of its figures enter the sums, not even its warnings,
    // though its own row shows them.
    if (d.status == STATUS_FAILED) {
      ++failed;
      return;
    }
    ++settled;
    auto add = [](double* sum, const Figure& f) { *sum += f.Known() ? f.value : 0; };
    add(&bus, d.bus_won);
    add(&metro, d.metro_won);
    records += static_cast<double>(d.records_loaded);
    add(&warnings, d.warnings_total);
    add(&rejected, d.rejected_total);
  }
  std::string Row() const {
    std::string days = std::to_string(settled) + " settled";
    if (failed > 0) days += ", " + std::to_string(failed) + " failed";
    // The row must fill the table's nine columns: two headings, five sums, and two empty cells
    // because a bus share and its distance from the median are not summed.
    return "<tr class=\"period\"><th>Period</th><th>" + Html_Escape(days) + "</th>" +
           Num_Cell(Whole_Text(bus)) + Num_Cell(Whole_Text(metro)) + Num_Cell(Whole_Text(records)) +
           Num_Cell(Whole_Text(warnings)) + Num_Cell(Whole_Text(rejected)) +
           "<td></td><td></td></tr>\n";
  }
};

}  // namespace

std::vector<Bus_Share> Bus_Shares(const std::vector<Report_Json>& days) {
  // One entry per day, unknown until filled in, so shares[i] belongs to days[i] even when days are
  // skipped below.
  std::vector<Bus_Share> shares(days.size());
  std::vector<double> known;
  for (size_t i = 0; i < days.size(); ++i) {
    Day_Figures d = Read_Day(days[i]);
    double bus = d.credited_bus.value, metro = d.credited_metro.value;
    // A day without both credits has no share, and a sum of zero or less is kept out of the
    // division below. Such a day does not enter the median either.
    if (d.status == STATUS_FAILED || !d.credited_bus.Known() || !d.credited_metro.Known() ||
        bus + metro <= 0)
      continue;
    shares[i].known = true;
    shares[i].percent = 100 * bus / (bus + metro);
    known.push_back(shares[i].percent);
  }
  // The percentages found so far are kept, but compared stays false, so the page shows the shares
  // with "-" in the median column.
  if (known.size() < BUS_SHARE_DAYS_MIN) return shares;
  double median = Median(known);
  for (Bus_Share& s : shares) {
    if (!s.known) continue;
    s.compared = true;
    s.off_median = s.percent - median;
    // The median includes the day being measured. Shares of 58, 60 and 70 have the median 60 and
    // lie -2, 0 and +10 from it, so only the last is marked; a distance of exactly 5 is not.
    s.marked = std::fabs(s.off_median) > BUS_SHARE_OUTLIER_POINTS;
  }
  return shares;
}

std::string Render_Days_Page(const std::vector<Report_Json>& days,
                             const std::vector<std::string>& names) {
  // Needed before the first row is written, since whether a day is marked depends on all the
  // others.
  std::vector<Bus_Share> shares = Bus_Shares(days);
  std::string page = Page_Start("Settlement over " + std::to_string(days.size()) + " days");
  page += "<h1>Settlement over " + std::to_string(days.size()) + " days</h1>\n";
  page += "<p id=\"day-count\">This page holds " + std::to_string(days.size()) +
          (days.size() == 1 ? " day" : " days") + ".</p>\n";
  page +=
      "<table id=\"days\">\n<tr><th>Day</th><th>Status</th><th class=\"n\">Bus total Won</th>"
      "<th class=\"n\">Metro total Won</th><th class=\"n\">Records</th>"
      "<th class=\"n\">Warnings</th><th class=\"n\">Rejected lines</th>"
      "<th class=\"n\">Bus share of transfer credit</th>"
      "<th>From the median</th></tr>\n";
  std::vector<std::string> labels;
  Chart_Series bus{"bus total Won", "s1", {}}, metro{"metro total Won", "s2", {}};
  std::vector<bool> marked;
  size_t marks = 0;
  Period period;
  for (size_t i = 0; i < days.size(); ++i) {
    Day_Figures d = Read_Day(days[i]);
    const Bus_Share& s = shares[i];
    // With fewer names than days the rest are numbered from 1: the third day becomes "day 3".
    std::string name = i < names.size() ? names[i] : "day " + std::to_string(i + 1);
    page += "<tr" + std::string(s.marked ? " class=\"marked\"" : "") + "><td>" + Html_Escape(name) +
            "</td>" + Status_Cell(d) + Num_Cell(d.bus_won.text) + Num_Cell(d.metro_won.text) +
            Num_Cell(d.status == STATUS_FAILED ? "-" : std::to_string(d.records_loaded)) +
            Num_Cell(d.warnings_total.text) +
            Num_Cell(d.status == STATUS_FAILED ? "-" : d.rejected_total.text) +
            Num_Cell(s.known ? Percent_Text(s.percent) : "-");
    if (s.marked) {
      page += "<td class=\"mark\">far off: " + Points_Text(s.off_median) + " points</td>";
      ++marks;
    } else {
      page += "<td>" + (s.compared ? Points_Text(s.off_median) + " points" : std::string("-")) +
              "</td>";
    }
    page += "</tr>\n";
    if (d.status == STATUS_FAILED) {
      // One empty cell and a span of 8 make up the nine columns; a column added to the table has
      // to be added here and in Period::Row.
      page += "<tr class=\"reason\"><td></td><td colspan=\"8\">Reason: <code>" +
              Html_Escape(d.failure_reason.empty() ? "not given" : d.failure_reason) +
              "</code></td></tr>\n";
    }
    period.Add(d);
    labels.push_back(name);
    // NaN leaves a gap in the line where 0 would draw a fall to the axis. The failed day still
    // gets its label and an entry in each list, which keeps the later days in place.
    bus.values.push_back(d.status == STATUS_FAILED ? std::numeric_limits<double>::quiet_NaN()
                                                   : d.bus_won.value);
    metro.values.push_back(d.status == STATUS_FAILED ? std::numeric_limits<double>::quiet_NaN()
                                                     : d.metro_won.value);
    marked.push_back(s.marked);
  }
  page += period.Row() + "</table>\n";
  // The numbers come from the constants the marking uses, so the sentence follows a change to
  // them. The format prints 5.0 as "5" and would round a limit with a fraction.
  char rule[200];
  (void)std::snprintf(
      rule, sizeof rule,  // a fixed text with two small numbers: it fits
      "A day is marked when its bus share of the transfer credit lies more than %.0f "
      "percentage points from the median of the days (needs %zu days with a share).",
      BUS_SHARE_OUTLIER_POINTS, BUS_SHARE_DAYS_MIN);
  page +=
      "<p class=\"note\">" + Html_Escape(rule) + " Marked: " + std::to_string(marks) + ".</p>\n";
  page += Line_Chart_Svg("Operator totals per day, Won", labels, {bus, metro}, marked);
  return page + Page_End();
}
