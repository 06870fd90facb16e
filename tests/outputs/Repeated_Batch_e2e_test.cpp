// SPDX-License-Identifier: Apache-2.0
// The same payment files settled a second time, as when the collection job did not run: the run
// still settles and exits 0, but says so, in every report, and verifies like any other day.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace {

using Json = nlohmann::json;

Run_Result Settle_On(const std::string& dir, const std::string& day) {
  Write_Text(dir + "/" + FLAG_FILE, "1");
  return Run_Program(FARE_SETTLE_EXE, {"--date", day}, dir);
}

TEST(RepeatedBatch, TheSameFilesAgainSettleWithAWarningNamingTheirDay) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Run_Result first = Settle_On(dir.Path(), "2026-12-30");
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  Run_Result again = Settle_On(dir.Path(), "2026-12-31");
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.err,
            "fare-settle: the payment files are those settled on 2026-12-30; settled again, with "
            "a warning\n");
  EXPECT_EQ(Read_Text(BUS_TOTAL_FILE), "1,1,581");  // the day still ends, with its totals
  EXPECT_EQ(Read_Text(FLAG_FILE), "0");
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(text.substr(0, text.find('\n')), "status: settled with warnings (1 warning)");
  EXPECT_NE(text.find("\nrepeats: the payment files are those settled on 2026-12-30\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nwarning: run: repeated batch: 1\n"), std::string::npos);
  Json doc = Json::parse(Read_Text(REPORT_JSON_FILE));
  EXPECT_EQ(doc["run"]["repeats_batch_of"], "2026-12-30");
  EXPECT_NE(Read_Text(REPORT_HTML_FILE).find("those settled on 2026-12-30"), std::string::npos);
  Run_Result verified = Run_Program(FARE_SETTLE_EXE, {"--verify"}, dir.Path());
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  // A third run repeats the second one's day, whose report it replaces.
  EXPECT_NE(Settle_On(dir.Path(), "2027-01-01").err.find("settled on 2026-12-31;"),
            std::string::npos);
}

// With an archive, the last archived day tells too, when the batch directory's own report is gone.
TEST(RepeatedBatch, TheLastArchivedDayTellsItWhenTheReportIsGone) {
  Temp_Dir dir;
  const std::string root = dir.Path() + "/archive", batch = dir.Path() + "/batch";
  std::filesystem::create_directory(root);
  std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(batch);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    Write_Text(batch + "/" + PAYMENT_FILES[i],
               Read_Text(std::string(FARE_SOURCE_DIR) + "/examples/typical/" + PAYMENT_FILES[i]));
  }
  for (const char* day : {"2026-12-30", "2026-12-31"}) {
    Write_Text(batch + "/" + FLAG_FILE, "1");
    Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--date", day, "--archive", root}, batch);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    if (std::string(day) == "2026-12-31") {
      EXPECT_EQ(run.err,
                "fare-settle: the payment files are those settled on 2026-12-30; settled again, "
                "with a warning\n");
    }
    std::remove((batch + "/" + REPORT_FILE).c_str());  // as another day's run would replace it
  }
}

TEST(RepeatedBatch, OneChangedOrMissingFileIsANewBatch) {
  const char* const changes[] = {"a line more", "a file missing", "after a failed run"};
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    Temp_Dir dir;
    Copy_Typical_Batch();
    ASSERT_EQ(Settle_On(dir.Path(), "2026-12-30").exit_status, 0);
    if (std::string(change) == "a line more") {
      Write_Text("paymentData_7003.txt", Read_Text("paymentData_7003.txt") + "8,0,0,1050,Q\n");
    } else if (std::string(change) == "a file missing") {
      std::remove("paymentData_7004.txt");
    } else {
      Write_Text(REPORT_FILE, "status: failed: the disk was full\n");
    }
    Run_Result again = Settle_On(dir.Path(), "2026-12-31");
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.err.find("settled again"), std::string::npos) << again.err;
    EXPECT_FALSE(Json::parse(Read_Text(REPORT_JSON_FILE))["run"].contains("repeats_batch_of"));
  }
}

}  // namespace
