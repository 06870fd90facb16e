// SPDX-License-Identifier: Apache-2.0
// The report pages in-process: the figures the batch counts for them, the days' bus shares and
// their marks, and what a failed day's and a renamed field's page shows.
#include "report/Report_Page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/Batch_State.h"
#include "outputs/Report_Page_Counts.h"
#include "platform/Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Test_Support.h"

namespace {

// A day's document with the transfer credit split bus : metro.
Report_Json Day(const char* status, long long credited_bus, long long credited_metro) {
  // Every day, failed or not, carries these three fields, so a page built from a failed day has a
  // status to show but no figures to read.
  Report_Json day = {{"format", 1}, {"status", status}, {"warnings_total", 0}};
  // The std::string makes this compare the text and not two pointers. A failed day goes back
  // without transfer and totals, which is how it ends up with no bus share.
  if (std::string(status) == "failed") return day;
  // The two credits are picked to add up to a round sum, so the bus share can be read off: 40 and
  // 60 give 40 %, 5004 and 4996 give 50.04 %.
  day["transfer"] = {{"credited_bus_won", credited_bus}, {"credited_metro_won", credited_metro}};
  // The totals split differently from the credits: for 40 and 60 they are 1040 and 2060, a bus
  // part of about 33.5 %. A share taken from them by mistake would miss the figures expected
  // below.
  day["totals"] = {{"bus_won", 1000 + credited_bus}, {"metro_won", 2000 + credited_metro}};
  return day;
}

TEST(PageFigures, CountTheRecordsEachLineGivesUpAndTheCardsByRecords) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  // Card Z: 70 bus records of 500 Won, each in the bus band: one transfer card of 70 records.
  std::string bus = Read_Text("paymentData_5001.txt");
  // The tags run from 100 to 169, so no two of card Z's records share one.
  for (int i = 0; i < 70; ++i) {
    // The newline goes before each record, which starts card Z on a line of its own and leaves the
    // file without a newline at its end.
    bus += '\n';
    bus += std::to_string(100 + i);
    bus += ",1,0,500,Z";
  }
  Write_Text("paymentData_5001.txt", bus);
  Write_Text("enable.txt", "1");
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  // The figures are read from what the batch left in the process, so after a failed run the
  // comparisons below would say nothing.
  ASSERT_FALSE(run.failed) << run.failure;
  Report_Json doc;
  Add_Page_Figures(&doc);
  // Card A: 1,1,0,1050 from 5001 and 2,0,0,250 from 7001; card Z: 70 x 500 from 5001.
  EXPECT_EQ(doc["transfer"]["lines"].dump(),
            R"([{"line":5001,"records":71,"paid_won":36050},{"line":7001,"records":1,)"
            R"("paid_won":250},{"line":7002,"records":0,"paid_won":0},{"line":7003,"records":0,)"
            R"("paid_won":0},{"line":7004,"records":0,"paid_won":0},{"line":7005,"records":0,)"
            R"("paid_won":0}])");
  // Each pair is a number of records and how many cards have it: card A with 2, card Z with 70.
  // The sizes between them, which no card has, get no pair.
  EXPECT_EQ(doc["transfer"]["cards_by_records"].dump(), "[[2,1],[70,1]]");
}

// off_median is a day's share minus the median share, in points and with its sign. With an even
// number of shares the median is the mean of the middle two: 40, 41, 42 and 55 give 41.5, so the
// first day is 13.5 off. A distance of exactly 5 is not marked. Days without a share stay out of
// the median: 70, 40 and 41 give 41, and the first day is 29 off. Two shares are too few, so the
// offset is 0 even at 90 against 10.
TEST(BusShares, MarkTheDaysFarFromTheMedianAndSayByHowMuch) {
  struct Case {
    const char* name;
    std::vector<Report_Json> days;
    std::vector<bool> marked;
    double first_off;  // off_median of the first day
  };
  const Case cases[] = {
      {"all near",
       {Day("settled", 40, 60), Day("settled", 42, 58), Day("settled", 44, 56)},
       {false, false, false},
       -2},
      {"one far above",
       {Day("settled", 55, 45), Day("settled", 40, 60), Day("settled", 41, 59),
        Day("settled", 42, 58)},
       {true, false, false, false},
       55 - 41.5},
      {"just inside 5 points",
       {Day("settled", 45, 55), Day("settled", 40, 60), Day("settled", 40, 60)},
       {false, false, false},
       5},
      {"failed and creditless days have no share",
       {Day("settled", 70, 30), Day("failed", 0, 0), Day("settled", 0, 0), Day("settled", 40, 60),
        Day("settled", 41, 59)},
       {true, false, false, false, false},
       29},
      {"two days: no median to stand out from",
       {Day("settled", 90, 10), Day("settled", 10, 90)},
       {false, false},
       0},
  };
  for (const Case& c : cases) {
    std::vector<Bus_Share> shares = Bus_Shares(c.days);
    // Days without a share still get an entry, so shares, days and marks line up by index. A wrong
    // size has to stop the test here, before the indexing below.
    ASSERT_EQ(shares.size(), c.days.size()) << c.name;
    for (size_t i = 0; i < shares.size(); ++i)
      EXPECT_EQ(shares[i].marked, c.marked[i]) << c.name << i;
    // Shares come from a division, so the offset is compared with a small tolerance and not for
    // equality.
    EXPECT_NEAR(shares[0].off_median, c.first_off, 1e-9) << c.name;
  }
}

TEST(DayPage, FailedDayShowsItsReasonAndNoFigures) {
  // Built by hand because Day gives a failed day no failure_reason. The angle brackets in the
  // reason are there to test the escaping.
  Report_Json day = {{"format", 1},
                     {"status", "failed"},
                     {"failure_reason", "Total_Bus_Data.txt: write failed: <disk full>"}};
  std::string page = Render_Day_Page(day);
  EXPECT_NE(page.find("class=\"status failed\">Status: Failed<"), std::string::npos);
  EXPECT_NE(page.find("write failed: &lt;disk full&gt;"), std::string::npos);
  // The page must leave the table out altogether, not show it empty or filled with zeros.
  EXPECT_EQ(page.find("<table id=\"lines\">"), std::string::npos);
}

TEST(DayPage, ReadsTheTransferSplitUnderEitherNameOfItsFields) {
  // The planned names and the written ones: both give the same split.
  for (const char* bus_key : {"bus_won", "credited_bus_won"}) {
    Report_Json day = {{"format", 1}, {"status", "settled"}};
    // Only the bus side is given, so the page also has to cope with a split that lacks its metro
    // field.
    day["transfer"] = {{bus_key, 3076379}};
    EXPECT_NE(Render_Day_Page(day).find("<td>Won credited to bus</td><td class=\"n\">3,076,379<"),
              std::string::npos)
        << bus_key;
  }
}

TEST(DaysPage, SaysHowManyDaysItHoldsAndMarksTheFarDay) {
  // The shares are 55, 40 and 41, the median is 41, and the first day reads 55 - 41 = +14.0. The
  // failed day has no share but still counts among the 4 days.
  std::vector<Report_Json> days = {Day("settled", 55, 45), Day("settled", 40, 60),
                                   Day("settled", 41, 59), Day("failed", 0, 0)};
  std::string page = Render_Days_Page(days, {"d1", "d2", "d3", "<d4>"});
  EXPECT_NE(page.find("This page holds 4 days."), std::string::npos);
  EXPECT_NE(page.find("far off: +14.0 points"), std::string::npos);
  EXPECT_NE(page.find("&lt;d4&gt;"), std::string::npos);
  // Together with the check above: the name appears escaped, and nowhere on the page does it
  // appear raw.
  EXPECT_EQ(page.find("<d4>"), std::string::npos);
}

}  // namespace

namespace {

// A day whose share lies 0.04 points below the median reads +0.0 points, never -0.0.
TEST(DaysPage, ADayAtTheMedianIsNoNegativeZero) {
  // The shares are 50.00, 50.04 and 50.08 and the median is 50.04. The first day is -0.04 off,
  // which plain rounding to one decimal would print as -0.0.
  std::vector<Report_Json> days = {Day("settled", 5000, 5000), Day("settled", 5004, 4996),
                                   Day("settled", 5008, 4992)};
  std::string page = Render_Days_Page(days, {"a", "b", "c"});
  EXPECT_EQ(page.find("-0.0"), std::string::npos);
  EXPECT_NE(page.find("<td>+0.0 points</td>"), std::string::npos);
}

TEST(DayPage, WarningsShowTheirLinesTextsAndRejectedLinesAreCutPerFileAndReason) {
  Report_Json day = {{"format", 1}, {"status", "settled with warnings"}, {"warnings_total", 2}};
  day["warnings"] = {{{"file", "paymentData_7002.txt"},
                      {"kind", "number field with other characters"},
                      {"count", 7},
                      {"first_lines", {2, 9}},
                      {"first_texts", {"5,0,0,1O50,B", "<b>x</b>"}}}};
  day["transfer"] = {{"credited_minus_paid_won", -1234567}};
  Report_Json rejected = Report_Json::array();
  // The two reasons alternate, 30 entries each. A cut at the first 20 entries overall would show
  // only 10 of each reason.
  for (int i = 1; i <= 30; ++i) {
    for (const char* reason : {"fewer than 5 fields", "card id longer than 9 characters"})
      rejected.push_back(
          {{"file", "paymentData_7001.txt"}, {"line", i}, {"reason", reason}, {"text", "x"}});
  }
  day["rejected"] = rejected;
  day["rejected_lines"] = 3060;
  // These counts, 3000 + 60 = 3060, exceed the 60 entries held above, so the page must take its
  // "of 3,000" from here and not from the length of the list.
  day["rejected_by_reason"] = {
      {{"file", "paymentData_7001.txt"}, {"reason", "fewer than 5 fields"}, {"count", 3000}},
      {{"file", "paymentData_7001.txt"},
       {"reason", "card id longer than 9 characters"},
       {"count", 60}}};
  std::string page = Render_Day_Page(day);
  EXPECT_NE(page.find("2: <code>5,0,0,1O50,B</code><br>9: <code>&lt;b&gt;x&lt;/b&gt;</code>"),
            std::string::npos);
  EXPECT_NE(page.find("falls short of what the cards paid by 1,234,567 Won"), std::string::npos);
  size_t rows = 0;
  // Counts the rejected rows by their text cell. The warning's text also contains an x, but its
  // escaped tags keep it from matching.
  for (size_t at = page.find("<td><code>x</code>"); at != std::string::npos;
       at = page.find("<td><code>x</code>", at + 1))
    ++rows;
  EXPECT_EQ(rows, 40u) << "20 of each file and reason";
  EXPECT_NE(page.find("paymentData_7001.txt, fewer than 5 fields: the first 20 of 3,000 are "
                      "shown; 2,980 more are in Settlement_Report.txt."),
            std::string::npos);
  EXPECT_NE(page.find("card id longer than 9 characters: the first 20 of 60 are shown; 40 more"),
            std::string::npos);
  EXPECT_NE(page.find("<h2>Rejected lines: 3,060</h2>"), std::string::npos);
}

}  // namespace
