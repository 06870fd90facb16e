// SPDX-License-Identifier: Apache-2.0
// A settled day's JSON report replaced by one nested 100,000 deep: --verify and fare-report both
// refuse it as unreadable (exit 1) and neither dies of a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

const std::string FARE_REPORT = (fs::path(FARE_SETTLE_EXE).parent_path() / "fare-report").string();

// A report that begins as a settled one, with its run nested depth deep.
std::string Deep_Report(int depth) {
  return R"({"format": 1, "status": "settled", "run": )" +
         std::string(static_cast<size_t>(depth), '[') + "0" +
         std::string(static_cast<size_t>(depth), ']') + "}\n";
}

TEST(DeepReport, IsUnreadableForVerifyAndFareReportWithoutASignal) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  ASSERT_EQ(Run_Settle(dir.Path()).exit_status, 0);
  for (int depth : {5, 10000, 100000}) {
    SCOPED_TRACE(depth);
    Write_Text(REPORT_JSON_FILE, Deep_Report(depth));
    Run_Result verify = Run_Program(FARE_SETTLE_EXE, {"--verify"}, dir.Path());
    EXPECT_EQ(verify.exit_status, 1) << verify.err;
    EXPECT_NE(verify.err.find("cannot verify: Settlement_Report.json: not a settlement report: "
                              "nested deeper than 4 levels"),
              std::string::npos)
        << verify.err;
    Run_Result report = Run_Program(FARE_REPORT, {"-o", "days.html", dir.Path()}, dir.Path());
    EXPECT_EQ(report.exit_status, 1) << report.err;
    EXPECT_NE(report.err.find("not a JSON report (nested deeper than 4 levels)"), std::string::npos)
        << report.err;
  }
}

}  // namespace
