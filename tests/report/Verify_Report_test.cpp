// SPDX-License-Identifier: Apache-2.0
// Parse_Run_Report: the status and each payment file's size and digest as the run recorded them;
// a failed run's reason; a document that is not a report is refused with the reason.
#include "report/Verify_Report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A present file carries a size and a digest, a missing one has null for both. The null
// go_ahead_poll is there to be read as 0.
const char SETTLED[] = R"({"format": 1, "status": "settled with warnings", "warnings_total": 1,
  "run": {"version": "1.0.0", "started": "2026-12-22T10:07:38Z",
          "finished": "2026-12-22T10:07:39Z", "go_ahead": "x", "go_ahead_poll": null},
  "files": [
    {"name": "paymentData_5001.txt", "status": "present", "size": 12, "sha256": "ab12"},
    {"name": "paymentData_7001.txt", "status": "missing", "size": null, "sha256": null}],
  "rejected_lines": 2,
  "rejected": [{"file": "paymentData_5001.txt", "line": 3, "reason": "x"},
               {"file": "paymentData_5001.txt", "line": 4, "reason": "y"}]})";

TEST(VerifyReport, ReadsTheStatusAndTheFiles) {
  Run_Report report;
  std::string error;
  ASSERT_TRUE(Parse_Run_Report(SETTLED, &report, &error)) << error;
  EXPECT_EQ(report.status, "settled with warnings");
  EXPECT_TRUE(Is_Settled_Status(report.status));
  // The checks below index both entries, so a wrong count must stop the test first.
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].name, "paymentData_5001.txt");
  EXPECT_TRUE(report.files[0].present);
  EXPECT_EQ(report.files[0].size, 12);
  EXPECT_EQ(report.files[0].sha256, "ab12");
  // The missing file's null size and digest do not make the report unreadable.
  EXPECT_FALSE(report.files[1].present);
  EXPECT_EQ(report.version, "1.0.0");
  EXPECT_EQ(report.started, "2026-12-22T10:07:38Z");
  EXPECT_EQ(report.finished, "2026-12-22T10:07:39Z");
  EXPECT_EQ(report.go_ahead_poll, 0);
}

// Every number must be an integer in the signed 64-bit range, wherever it stands.
TEST(VerifyReport, ANumberThatIsNotAnIntegerInRangeIsRefused) {
  const std::string good = SETTLED;
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"\"size\": 12", "\"size\": 8763.9", "files[0].size: 8763.9 is not an integer"},
      {"\"size\": 12", "\"size\": 1180591620717411303424", "files[0].size: "},
      {"\"size\": 12", "\"size\": 9223372036854775808",
       "files[0].size: 9223372036854775808 is not an integer"},
      {"\"size\": 12", "\"size\": -12", "paymentData_5001.txt: size -12"},
      {"\"size\": 12", "\"size\": 1e3", "files[0].size: 1000.0 is not an integer"},
      {"\"warnings_total\": 1", "\"warnings_total\": 1.5", "warnings_total: 1.5 is not"},
      {"\"go_ahead_poll\": null", "\"go_ahead_poll\": 4294967297", "run.go_ahead_poll: "},
  };
  // Each case swaps one number in the good document. 9223372036854775808 is 2^63, one past the
  // signed 64-bit maximum, and 1e3 is refused although its value is whole. The size -12 is an
  // integer in range but negative. 4294967297 is 2^32 + 1, which cut to 32 bits would pass as 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // The from text has to occur in SETTLED: replace throws std::out_of_range when find returns
    // npos.
    std::string text = good;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    Run_Report report;
    std::string error;
    EXPECT_FALSE(Parse_Run_Report(text, &report, &error));
    // rfind with position 0 matches only at the start, so the message must begin with the expected
    // text and may go on after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(VerifyReport, FailedRunGivesItsReason) {
  Run_Report report;
  std::string error;
  // A failed run's report is accepted without the files list and the run block.
  ASSERT_TRUE(Parse_Run_Report(
      R"({"format": 1, "status": "failed", "failure_reason": "disk full"})", &report, &error));
  EXPECT_FALSE(Is_Settled_Status(report.status));
  EXPECT_EQ(report.failure_reason, "disk full");
}

TEST(VerifyReport, WhatIsNotAReportIsRefused) {
  for (const char* text :
       {"", "status: settled\n", R"({"format": 1})", R"({"status": "settled"})",
        R"({"status": "settled", "files": [{"name": "x", "status": "present"}]})",
        R"({"status": "settled", "files": [)", "1.5", "44444444444444444444444"}) {
    SCOPED_TRACE(text);
    // Fresh for each text, so a message left by an earlier one cannot satisfy the check that a
    // reason was given.
    Run_Report report;
    std::string error;
    EXPECT_FALSE(Parse_Run_Report(text, &report, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
