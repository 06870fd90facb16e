// SPDX-License-Identifier: Apache-2.0
// The nesting count that guards the report readers: a real report is within the limit, one level
// more is counted as too deep, and so is a document nested 100,000 deep, without recursing.
#include "report/Report_Nesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Nested(int depth, const std::string& inside = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inside +
         std::string(static_cast<size_t>(depth), ']');
}

TEST(ReportNesting, CountsDepthPastTheLimitAndLeavesOtherFaultsToTheParser) {
  struct Case {
    const char* what;
    std::string text;
    bool too_deep;
  };
  const Case cases[] = {
      {"a scalar", "7", false},
      {"an empty object", "{}", false},
      {"arrays four deep", Nested(4), false},
      {"objects and arrays four deep", R"({"a": [{"b": [1, 2]}, {"c": []}], "d": {}})", false},
      {"five deep", Nested(5), true},
      {"five deep in an object", R"({"a": [{"b": [[]]}]})", true},
      {"100,000 deep", Nested(100000), true},
      {"100,000 deep, never closed", std::string(100000, '['), true},
      {"too deep, then not JSON", Nested(5, "1,,"), true},
      {"not JSON", "{\"a\": }", false},
      {"not closed", "[[1]", false},
      {"a byte that is not UTF-8", "[\"\xFF\"]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nests_Deeper_Than(c.text, REPORT_NESTING_MAX), c.too_deep) << c.what;
  }
  EXPECT_EQ(Nesting_Refusal(REPORT_NESTING_MAX), "nested deeper than 4 levels");
}

// The limit is the schema's: the sample day's report (warnings with their first lines) is within
// it and reaches it.
TEST(ReportNesting, TheSampleReportReachesTheLimitExactly) {
  std::ifstream in(std::string(FARE_SOURCE_DIR) + "/tests/report/sample/Settlement_Report.json",
                   std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_FALSE(Nests_Deeper_Than(text, REPORT_NESTING_MAX));
  EXPECT_TRUE(Nests_Deeper_Than(text, REPORT_NESTING_MAX - 1));
}

}  // namespace
