// SPDX-License-Identifier: Apache-2.0
// fare-report, the real executable, over day directories that hold generated reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/Report_Page.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// fare-report is built beside fare-settle, in the top build directory.
const std::string FARE_REPORT = (fs::path(FARE_SETTLE_EXE).parent_path() / "fare-report").string();

// Writes DIR/Settlement_Report.json for a day with the given status, totals and transfer credit.
void Write_Day(const std::string& dir, const char* status, long long bus_won, long long metro_won,
               long long credited_bus, long long credited_metro, int format = 1) {
  // Creates a single level, relative to the working directory, so a test makes its Temp_Dir before
  // it calls this; a directory that already exists is no error.
  fs::create_directory(dir);
  // A braced list of name and value pairs becomes a JSON object, so further members can be added
  // by name below.
  Report_Json day = {{"format", format}, {"status", status}};
  if (std::string(status) == "failed") {
    // A failed day gets a reason but no warnings, files, transfer or totals, which is why its row
    // is expected to show dashes where the sums would stand.
    day["failure_reason"] = "trans_history.txt: write failed: No space left on device";
  } else {
    // "settled" is matched whole, so "settled with warnings" takes the other branch and gets 3
    // warnings.
    day["warnings_total"] = std::string(status) == "settled" ? 0 : 3;
    // Two entries, so that the records loaded must be added up over the files: 600 + 400 = 1,000
    // for each day that is not failed.
    day["files"] = {{{"name", "paymentData_5001.txt"}, {"records_loaded", 600}},
                    {{"name", "paymentData_7001.txt"}, {"records_loaded", 400}}};
    day["transfer"] = {{"credited_bus_won", credited_bus}, {"credited_metro_won", credited_metro}};
    day["totals"] = {{"bus_won", bus_won}, {"metro_won", metro_won}};
  }
  Write_Text(dir + "/Settlement_Report.json", day.dump(2));
}

// Returns the rows of the days' table of the given class: each <tr> after the heading row, the
// days' own rows when css is empty.
std::vector<std::string> Day_Rows(const std::string& page, const std::string& css = "") {
  std::vector<std::string> rows;
  // If the page has no such table, the npos found here carries through the searches below, the
  // loop never runs and the result is empty; the callers' checks on the number of rows then fail.
  size_t table = page.find("<table id=\"days\">");
  size_t end = page.find("</table>", table);
  size_t at = page.find("</tr>", table);  // the heading row
  // Starting at the heading's "</tr>" is enough to pass it, since that text does not contain
  // "<tr". The bound at end keeps out the rows of any later table.
  for (at = page.find("<tr", at); at != std::string::npos && at < end;
       at = page.find("<tr", at + 1)) {
    // The row runs from its "<tr" up to, but without, its "</tr>", so a search in one row cannot
    // match a neighbour's cells.
    std::string row = page.substr(at, page.find("</tr>", at) - at);
    bool classed =
        row.rfind("<tr class=\"period\"", 0) == 0 || row.rfind("<tr class=\"reason\"", 0) == 0;
    // rfind with position 0 tests only the start of the row. The closing quote belongs to the
    // prefix, so css must be the whole class value.
    if (css.empty() ? !classed : row.rfind("<tr class=\"" + css + "\"", 0) == 0)
      rows.push_back(row);
  }
  return rows;
}

TEST(FareReport, ThreeDaysGiveThreeRowsWithTheirStatuses) {
  Temp_Dir dir;
  Write_Day("2026-12-01", "settled", 4102629, 6113344, 3076379, 4145094);
  Write_Day("2026-12-02", "failed", 0, 0, 0, 0);
  Write_Day("2026-12-03", "settled with warnings", 4000000, 6000000, 3000000, 4100000);
  // One directory is given with a trailing slash, yet its row must carry the plain name.
  Run_Result run = Run_Program(
      FARE_REPORT, {"-o", "days.html", "2026-12-01", "2026-12-02/", "2026-12-03"}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // With -o the page goes to the file, so standard output stays empty.
  EXPECT_EQ(run.out, "");
  std::string page = Read_Text("days.html");
  EXPECT_NE(page.find("This page holds 3 days."), std::string::npos);
  std::vector<std::string> rows = Day_Rows(page);
  // Must stop the test on failure, since rows is indexed below.
  ASSERT_EQ(rows.size(), 3u);
  // The "</span>" right after the word tells "settled" from "settled with warnings".
  const char* expected[][3] = {{"2026-12-01", "\">settled</span>", "4,102,629"},
                               {"2026-12-02", "\">failed</span>", "<td class=\"n\">-</td>"},
                               {"2026-12-03", "\">settled with warnings</span>", "6,000,000"}};
  for (size_t i = 0; i < 3; ++i) {
    for (const char* part : expected[i])
      EXPECT_NE(rows[i].find(part), std::string::npos) << rows[i];
  }
  EXPECT_NE(rows[0].find("<td class=\"n\">1,000</td>"), std::string::npos);  // records loaded
  EXPECT_NE(rows[2].find("<td class=\"n\">3</td>"), std::string::npos);      // warnings
  // The failed day's reason, and the period's sums over the settled days.
  std::vector<std::string> reason = Day_Rows(page, "reason");
  ASSERT_EQ(reason.size(), 1u);
  EXPECT_NE(reason[0].find("trans_history.txt: write failed: No space left on device"),
            std::string::npos);
  EXPECT_LT(page.find(reason[0]), page.find(rows[2])) << "under its day";
  std::vector<std::string> period = Day_Rows(page, "period");
  ASSERT_EQ(period.size(), 1u);
  // The failed day adds nothing: 4,102,629 + 4,000,000 = 8,102,629 by bus, 6,113,344 + 6,000,000 =
  // 12,113,344 by metro, and 2 x 1,000 records.
  for (const char* sum : {"2 settled, 1 failed", "<td class=\"n\">8,102,629</td>",
                          "<td class=\"n\">12,113,344</td>", "<td class=\"n\">2,000</td>"})
    EXPECT_NE(period[0].find(sum), std::string::npos) << sum << " in " << period[0];
}

// Over an archive's entries, a day's newest correction takes its row, in whatever order the day and
// its corrections are given (a shell sorts DAY.1/ before DAY/); other days keep theirs.
TEST(FareReport, ACorrectionTakesTheRowOfTheDayItCorrects) {
  Temp_Dir dir;
  Write_Day("2026-03-01", "settled", 100, 1000, 50, 50);
  Write_Day("2026-03-02", "settled", 200, 2000, 50, 50);
  Write_Day("2026-03-02.1", "settled", 210, 2100, 50, 50);
  Write_Day("2026-03-02.2", "settled with warnings", 220, 2200, 50, 50);
  Write_Day("2026-03-03", "settled", 300, 3000, 50, 50);
  Write_Day("2026-03-03.x", "settled", 400, 4000, 50, 50);  // not a correction's name
  // The second day comes between its two corrections, so neither the first nor the last of a day's
  // directories given can be taken blindly. Six directories fold into four rows.
  Run_Result run = Run_Program(FARE_REPORT,
                               {"2026-03-01/", "2026-03-02.1/", "2026-03-02/", "2026-03-02.2/",
                                "2026-03-03/", "2026-03-03.x/"},
                               dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("This page holds 4 days."), std::string::npos);
  std::vector<std::string> rows = Day_Rows(run.out);
  ASSERT_EQ(rows.size(), 4u);
  // The angle brackets pin the whole name: ">2026-03-03<" does not match the row of 2026-03-03.x.
  const char* const names[4] = {">2026-03-01<", ">2026-03-02.2<", ">2026-03-03<", ">2026-03-03.x<"};
  for (int i = 0; i < 4; ++i) EXPECT_NE(rows[i].find(names[i]), std::string::npos) << rows[i];
  // 220 is the bus total of correction .2; the day itself has 200 and correction .1 has 210.
  EXPECT_NE(rows[1].find("<td class=\"n\">220</td>"), std::string::npos) << rows[1];
}

TEST(FareReport, MarksTheDayWhoseBusShareIsFarOff) {
  Temp_Dir dir;
  // Each day's two credits add up to 1,000, so the bus shares are 42, 43, 61 and 44 %. The median
  // is the mean of the middle two, 43 and 44, and 61 - 43.5 gives the 17.5 points expected below.
  Write_Day("d1", "settled", 1, 1, 420, 580);
  Write_Day("d2", "settled", 1, 1, 430, 570);
  Write_Day("d3", "settled", 1, 1, 610, 390);  // 61 % against a median of 43.5 %
  Write_Day("d4", "settled", 1, 1, 440, 560);
  Run_Result run = Run_Program(FARE_REPORT, {"d1", "d2", "d3", "d4"}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> rows = Day_Rows(run.out);
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    bool far = rows[i].find("far off: +17.5 points") != std::string::npos;
    // Checks both ways: the third day is marked, and the others, at most 1.5 points from the
    // median, are not.
    EXPECT_EQ(far, i == 2) << rows[i];
  }
  EXPECT_NE(run.out.find("Marked: 1."), std::string::npos);
}

TEST(FareReport, LeavesOutADayWithoutAReportOrWithANewerFormat) {
  Temp_Dir dir;
  Write_Day("good", "settled", 10, 20, 1, 1);
  fs::create_directory("empty");
  // The last argument is the report's format, one above the newest the program reads.
  Write_Day("newer", "settled", 10, 20, 1, 1, 2);
  fs::create_directory("broken");
  // Cut off after a comma, so it is not valid JSON although its format number is there.
  Write_Text("broken/Settlement_Report.json", "{\"format\": 1,");
  Run_Result run = Run_Program(FARE_REPORT, {"good", "empty", "newer", "broken"}, dir.Path());
  // One readable day is enough for exit status 0; the days left out are only reported on standard
  // error, in the order given.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(
      run.err,
      "fare-report: empty/Settlement_Report.json: no report to read; this day is left out\n"
      "fare-report: newer/Settlement_Report.json: format 2 is newer than this program reads "
      "(1); this day is left out\n"
      "fare-report: broken/Settlement_Report.json: not a JSON report; this day is left out\n");
  EXPECT_NE(run.out.find("This page holds 1 day."), std::string::npos);
  EXPECT_EQ(Day_Rows(run.out).size(), 1u);
}

TEST(FareReport, ExitStatuses) {
  Temp_Dir dir;
  fs::create_directory("empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    // out_start is only the beginning of standard output, so the help text and version may go on
    // after it; err must match in full.
    std::string out_start, err;
  };
  // Status 1 means that no day could be read, 2 that the command line is wrong. In the two wrong
  // command lines that also name "empty", the option's message stands alone: the directory's
  // missing report is not mentioned.
  const Case cases[] = {
      {{"empty"},
       1,
       "",
       "fare-report: empty/Settlement_Report.json: no report to read; this day is left out\n"
       "fare-report: no day could be read; no page is written\n"},
      {{}, 2, "", "fare-report: no directory given; try 'fare-report --help'\n"},
      {{"--frob", "empty"},
       2,
       "",
       "fare-report: unknown option '--frob'; try 'fare-report --help'\n"},
      {{"empty", "-o"}, 2, "", "fare-report: option -o needs a value; try 'fare-report --help'\n"},
      {{"--help"}, 0, "Usage: fare-report [-o FILE] DIR...\n", ""},
      {{"--version"}, 0, "fare-report 1.", ""},
  };
  for (const Case& c : cases) {
    Run_Result run = Run_Program(FARE_REPORT, c.args, dir.Path());
    EXPECT_EQ(run.exit_status, c.status) << c.err;
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(File_Exists("days.html"));
}

}  // namespace
