// SPDX-License-Identifier: Apache-2.0
// --date on the real program under time zones far from UTC: yesterday and today are the local
// days date(1) gives under the same TZ, a day written out is taken as it is, and without --date
// the business date stays the UTC day the run starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace {

// Returns the "business date: " line's day of the text report in the working directory.
std::string Reported_Day() {
  for (const std::string& line : Lines_Of(Read_Text("Settlement_Report.txt"))) {
    if (line.rfind("business date: ", 0) == 0) return line.substr(15);
  }
  return "<no business date>";
}

// Returns what date(1) prints with args under TZ tz, without its line feed.
std::string Date_Says(const std::string& tz, const std::vector<std::string>& args) {
  Child_Options options;
  options.env = {{"TZ", tz}};
  Run_Result run = Run_Program("/bin/date", args, "/", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

struct Date_Case {
  std::vector<std::string> option;   // --date and its value, or nothing
  std::vector<std::string> as_date;  // date(1)'s arguments for the same day
};

TEST(BusinessDate, YesterdayAndTodayAreLocalDaysAndTheDefaultIsTheUtcDay) {
  const Date_Case cases[] = {
      {{"--date", "yesterday"}, {"-d", "yesterday", "+%F"}},
      {{"--date", "today"}, {"+%F"}},
      {{}, {"-u", "+%F"}},
  };
  // Fourteen hours ahead of UTC and twelve behind: at any moment one of them is on another day
  // than UTC. POSIX zones, so that no time zone database is needed.
  for (const char* tz : {"XYZ-14", "XYZ+12"}) {
    for (const Date_Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + " " + (c.option.empty() ? "default" : c.option[1]));
      Temp_Dir dir;
      Copy_Typical_Batch();
      Child_Options options;
      options.env = {{"TZ", tz}};
      // Midnight may pass during the run: then the day before and the day after differ, and the
      // run is made again.
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string before = Date_Says(tz, c.as_date);
        Write_Text("enable.txt", "1");
        Run_Result run = Run_Program(FARE_SETTLE_EXE, c.option, dir.Path(), options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        if (Date_Says(tz, c.as_date) != before) continue;
        EXPECT_EQ(Reported_Day(), before);
        break;
      }
    }
  }
}

TEST(BusinessDate, ADayWrittenOutIsTakenAsItIs) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  Child_Options options;
  options.env = {{"TZ", "XYZ-14"}};
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--date", "2024-02-29"}, dir.Path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Reported_Day(), "2024-02-29");
}

}  // namespace
