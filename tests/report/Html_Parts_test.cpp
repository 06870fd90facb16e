// SPDX-License-Identifier: Apache-2.0
// The shared HTML pieces: escaping of every text, and the failure page built without allocating.
#include "report/Html_Parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
long long allocations = 0;
}

// Counts every allocation of this test program, so the failure page can be shown to make none.
void* operator new(size_t size) {
  ++allocations;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(HtmlEscape, MakesEveryMarkupCharacterControlAndStrayByteText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b", "a&amp;b"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"K7\r", "K7\\x0D"},
      {std::string("a\0b\x1f\x7f", 5), "a\\x00b\\x1F\\x7F"},
      {"plain 7001", "plain 7001"},
      {"\xc3\xa9", "\xc3\xa9"},         // UTF-8 passes
      {"\xff<\xc3", "\\xFF&lt;\\xC3"},  // bytes that are not UTF-8 become text
  };
  for (const Case& c : cases) EXPECT_EQ(Html_Escape(c.in), c.out) << c.in;
}

TEST(FailurePage, HoldsTheEscapedReasonAndAllocatesNothing) {
  static char buffer[FAILURE_PAGE_MIN];
  Failure_Page_Facts facts;
  facts.reason = "trans_history.txt: write failed: No space left on device <b>";
  long long before = allocations;
  size_t n = Build_Failure_Page(facts, buffer, sizeof buffer);
  EXPECT_EQ(allocations, before);
  std::string page(buffer, n);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("class=\"status failed\">Status: failed<"), std::string::npos);
  EXPECT_NE(page.find("No space left on device &lt;b&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(FailurePage, CutsALongReasonToFitAndNeverSplitsAnEscape) {
  std::string reason(20000, '<');
  char buffer[FAILURE_PAGE_MIN];
  Failure_Page_Facts facts;
  facts.reason = reason.c_str();
  size_t n = Build_Failure_Page(facts, buffer, sizeof buffer);
  ASSERT_GT(n, 0u);
  ASSERT_LE(n, sizeof buffer);
  std::string page(buffer, n);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  size_t dots = page.find("...</code>");
  ASSERT_NE(dots, std::string::npos);
  EXPECT_EQ(page.substr(dots - 4, 4), "&lt;");  // whole escapes up to the cut
}

TEST(FailurePage, RefusesABufferTooSmallForTheFrame) {
  char buffer[FAILURE_PAGE_MIN - 1];
  Failure_Page_Facts facts;
  facts.reason = "reason";
  EXPECT_EQ(Build_Failure_Page(facts, buffer, sizeof buffer), 0u);
}

TEST(FailurePage, ShowsTheRunBlockAndTheResult) {
  static char buffer[FAILURE_PAGE_MIN];
  Failure_Page_Facts facts;
  facts.reason = "disk full";
  facts.business_date = "2026-12-22";
  facts.directory = "/srv/day\\xFF<&>";
  facts.version = "1.0.0";
  facts.started = "2026-12-22T09:15:02Z";
  facts.finished = "2026-12-22T09:15:04Z";
  facts.result = "Total_Bus_Data.txt is removed, Total_Metro_Data.txt is left empty";
  std::string page(buffer, Build_Failure_Page(facts, buffer, sizeof buffer));
  EXPECT_NE(page.find("Business date 2026-12-22 &middot; batch directory "
                      "<code>/srv/day\\xFF&lt;&amp;&gt;</code>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("fare-settle 1.0.0 &middot; started 2026-12-22T09:15:02Z &middot; "
                      "finished 2026-12-22T09:15:04Z"),
            std::string::npos);
  EXPECT_NE(page.find("<p>None: Total_Bus_Data.txt is removed, Total_Metro_Data.txt is left "
                      "empty; the operators must not be paid from this run.</p>"),
            std::string::npos);
  // A field not given shows as "-".
  facts.started = nullptr;
  page.assign(buffer, Build_Failure_Page(facts, buffer, sizeof buffer));
  EXPECT_NE(page.find("&middot; started - &middot;"), std::string::npos);
}

// A directory of 3,000 Hangul syllables is cut on a character boundary, and the result and the
// page's end still follow whole.
TEST(FailurePage, CutsALongDirectoryOnACharacterBoundary) {
  static char buffer[FAILURE_PAGE_MIN];
  std::string directory;
  for (int i = 0; i < 3000; ++i) directory += "\xEC\xA0\x95";
  std::string reason(20000, 'r');
  Failure_Page_Facts facts;
  facts.reason = reason.c_str();
  facts.directory = directory.c_str();
  facts.result = "Total_Bus_Data.txt is left empty";
  std::string page(buffer, Build_Failure_Page(facts, buffer, sizeof buffer));
  size_t code = page.find("batch directory <code>") + 22;
  size_t dots = page.find("...</code>", code);
  ASSERT_NE(dots, std::string::npos);
  EXPECT_EQ((dots - code) % 3, 0u);  // whole syllables only
  EXPECT_GT(dots - code, 1500u);
  EXPECT_NE(page.find("None: Total_Bus_Data.txt is left empty;"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(Charts, EscapeTheirTextsAndScaleToTheGreatestValue) {
  std::string svg = Bar_Chart_Svg("<t>", {"<a>", "b"}, {Chart_Series{"<s>", "s1", {100, -50}}});
  EXPECT_EQ(svg.find("<t>"), std::string::npos);
  EXPECT_EQ(svg.find("<a>"), std::string::npos);
  EXPECT_EQ(svg.find("<s>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;a&gt;, &lt;s&gt;: 100"), std::string::npos);
  EXPECT_NE(svg.find(">-50<"), std::string::npos);  // the negative bar's label
  std::string line =
      Line_Chart_Svg("t", {"d1", "d2", "d3"}, {Chart_Series{"bus", "s1", {1, 0.0 / 0.0, 3}}},
                     {false, false, true});
  // The unknown middle value splits the line in two and the third day is ringed.
  size_t polylines = 0;
  for (size_t at = line.find("<polyline"); at != std::string::npos;
       at = line.find("<polyline", at + 1))
    ++polylines;
  EXPECT_EQ(polylines, 2u);
  EXPECT_NE(line.find("class=\"ring\""), std::string::npos);
  EXPECT_NE(line.find("class=\"mark\""), std::string::npos);
}

}  // namespace

namespace {

// The value axis labels of a chart, bottom to top, each read back as the number it stands for
// ("4.5k" as 4500); fails the test on a label that is not a number.
std::vector<double> Axis_Values(const std::string& svg) {
  std::vector<double> values;
  const std::string key = "font-size=\"11\" text-anchor=\"end\">";
  for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    size_t start = at + key.size();
    std::string label = svg.substr(start, svg.find('<', start) - start);
    double scale = 1;
    switch (label.empty() ? ' ' : label.back()) {
      case 'k':
        scale = 1e3;
        break;
      case 'M':
        scale = 1e6;
        break;
      case 'G':
        scale = 1e9;
        break;
      default:
        break;
    }
    if (scale != 1) label.pop_back();
    size_t used = 0;
    double v = std::stod(label, &used);
    EXPECT_EQ(used, label.size()) << label;
    values.push_back(v * scale);
  }
  return values;
}

// A count axis for every greatest value from 0 to 10 and some large ones: whole steps, no label
// given twice, the greatest value on the axis.
TEST(Charts, CountAxesHaveWholeDistinctLabels) {
  std::vector<double> maxima = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (double m : {11.0, 17.0, 99.0, 101.0, 999.0, 1001.0, 7900.0, 12345.0, 99999.0, 100001.0,
                   4102629.0, 1052324576.0, 723602320.0})
    maxima.push_back(m);
  for (double max : maxima) {
    SCOPED_TRACE(max);
    std::string svg = Bar_Chart_Svg("Cards", {"1", "2"}, {Chart_Series{"cards", "s4", {1, max}}});
    std::vector<double> values = Axis_Values(svg);
    ASSERT_GE(values.size(), 2u);
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i], std::floor(values[i])) << "a label that is not whole";
      if (i > 0) {
        EXPECT_GT(values[i], values[i - 1]) << "labels given twice or out of order";
      }
    }
    EXPECT_EQ(values.front(), 0);
    EXPECT_GE(values.back(), max);
    EXPECT_EQ(svg.find(">-0<"), std::string::npos);
  }
}

TEST(Charts, NumbersAreGroupedByThousandsAndNeverANegativeZero) {
  EXPECT_EQ(Grouped("4102629"), "4,102,629");
  EXPECT_EQ(Grouped("-1052324576"), "-1,052,324,576");
  EXPECT_EQ(Grouped("999"), "999");
  EXPECT_EQ(Grouped("-100"), "-100");
  EXPECT_EQ(Grouped("1000"), "1,000");
  EXPECT_EQ(Grouped("-"), "-");
  EXPECT_EQ(Grouped("12.5 %"), "12.5 %");
  EXPECT_EQ(Grouped(""), "");
  EXPECT_EQ(Whole_Text(-0.0), "0");
  EXPECT_EQ(Whole_Text(-0.4), "0");
  EXPECT_EQ(Whole_Text(-0.6), "-1");
}

}  // namespace
