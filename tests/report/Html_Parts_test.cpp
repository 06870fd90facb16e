// The shared HTML pieces: escaping of every text, and the failure page built without allocating.
#include "report/Html_Parts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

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

TEST(HtmlEscape, MakesEveryMarkupCharacterAndControlByteText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b", "a&amp;b"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"K7\r", "K7\\r"},
      {std::string("a\0b\x1f\x7f", 5), "a\\x00b\\x1f\\x7f"},
      {"plain 7001", "plain 7001"},
      {"\xc3\xa9", "\xc3\xa9"},  // UTF-8 passes
  };
  for (const Case& c : cases) EXPECT_EQ(Html_Escape(c.in), c.out) << c.in;
}

TEST(FailurePage, HoldsTheEscapedReasonAndAllocatesNothing) {
  static char buffer[8192];
  const char* reason = "trans_history.txt: write failed: No space left on device <b>";
  long long before = allocations;
  size_t n = Build_Failure_Page(reason, buffer, sizeof buffer);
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
  size_t n = Build_Failure_Page(reason.c_str(), buffer, sizeof buffer);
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
  EXPECT_EQ(Build_Failure_Page("reason", buffer, sizeof buffer), 0u);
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
