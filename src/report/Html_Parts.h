// SPDX-License-Identifier: Apache-2.0
// The pieces the HTML report pages share: escaping, the page frame with its inline style sheet,
// inline SVG charts and the allocation-free failure page. Every text given to them is escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Returns text fit to stand in an element or a quoted attribute value: & < > " ' as character
// references, and every byte that is not part of valid UTF-8 without control characters as the
// text \xHH (Shown_Text.h); other characters pass as they are.
std::string Html_Escape(std::string_view text);

// Returns the page's opening, up to and including <body>: the escaped title and the style sheet
// (status colours, tables, charts, and print rules for one A4 page). Page_End closes the page.
std::string Page_Start(std::string_view title);
std::string Page_End();

// Returns a number as decimal text without exponent, rounded to whole units; never "-0".
std::string Whole_Text(double value);

// Returns a whole number's decimal text grouped by thousands for people ("-4,102,629"); any other
// text as it is.
std::string Grouped(const std::string& text);

// One series of a chart: its name in the legend, the CSS class that colours it (see the style
// sheet: "s1" to "s4") and one value per label.
struct Chart_Series {
  std::string name;
  std::string css_class;
  std::vector<double> values;
};

// Returns an inline SVG bar chart: one group of bars per label, one bar per series, each bar with
// its value above it, a value axis from the least value (or 0) to the greatest (or 0), and a
// legend when there is more than one series.
std::string Bar_Chart_Svg(std::string_view title, const std::vector<std::string>& labels,
                          const std::vector<Chart_Series>& series);

// Returns an inline SVG line chart: one point per label and series, joined per series; a NaN
// value is not known and leaves a gap. A label whose `marked` entry is true gets a ring on every
// point and a red label.
std::string Line_Chart_Svg(std::string_view title, const std::vector<std::string>& labels,
                           const std::vector<Chart_Series>& series,
                           const std::vector<bool>& marked);

// The failure page needs at least this many bytes of buffer.
constexpr size_t FAILURE_PAGE_MIN = 12288;

// What the failure page shows; a null or empty text shows as "-".
struct Failure_Page_Facts {
  const char* reason = nullptr;
  const char* business_date = nullptr;
  const char* directory = nullptr;  // in its shown form (Shown_Text.h)
  const char* version = nullptr;
  const char* started = nullptr;
  const char* finished = nullptr;
  // What became of the result files: "Total_Bus_Data.txt is removed, ... set to 0".
  const char* result = nullptr;
};

// Writes the self-contained page of a failed run into buffer: the red status "failed", the run
// block (business date, batch directory, version, start and end), the escaped reason and what
// the run left, each cut to fit with "...". Allocates nothing and never throws. Returns the
// number of bytes written, or 0 when size is below FAILURE_PAGE_MIN. No terminating zero.
size_t Build_Failure_Page(const Failure_Page_Facts& facts, char* buffer, size_t size) noexcept;
