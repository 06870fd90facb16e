// SPDX-License-Identifier: Apache-2.0
// A run that fails after its wait, started where yesterday's run left its outputs: it must leave
// both total files empty and a failure report in place of yesterday's figures, never a stale or
// partial result, whether a file cannot be written or memory runs out for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Fault_Shims.h"
#include "support/Report_Mask.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

const char* const BATCH[PAYMENT_FILE_COUNT] = {
    "1,1,0,1050,A\n4,1,0,500,C\n",
    "2,0,0,250,A\n3,0,0,1050,B\n",
    "5,0,0,1050,D\n",
    "6,0,0,1050,C\n",
    "7,0,0,1050,E\n",
    "8,0,0,1050,F\n",
};

// Settles the batch once, leaving yesterday's totals, report and transfer file, then changes the
// bus file so that today's run would settle to other figures. The flag holds the go-ahead.
void Leave_Yesterdays_Run(const std::string& dir) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], BATCH[i]);
  Run_Result yesterday = Run_Settle(dir);
  ASSERT_EQ(yesterday.exit_status, 0) << yesterday.err;
  ASSERT_EQ(Read_Text("Total_Bus_Data.txt").substr(0, 2), "4,");
  Write_Text(PAYMENT_FILES[0], "1,1,0,1050,A\n9,1,0,1050,G\n");
  Write_Text("enable.txt", "1");
}

// What a failed run after its wait must leave: no total, no figure of an earlier run.
void Expect_Failure_Left(const std::string& reason_part) {
  Expect_Results("", "");
  EXPECT_NE(Read_Text("enable.txt"), "0");
  std::string report = Read_Text("Settlement_Report.txt");
  if (report == "<missing>") return;  // removed: it could not be rewritten
  EXPECT_EQ(report.rfind("status: failed: ", 0), 0u) << report;
  EXPECT_NE(report.find(reason_part), std::string::npos) << report;
  EXPECT_NE(report.find("\nresult: none; "), std::string::npos) << report;
  EXPECT_EQ(report.find("balanced"), std::string::npos) << report;
}

// What stands in an output's way: a directory in its place, or a full disk under one write.
struct Blocked_Case {
  const char* name;
  const char* path;
  bool directory;  // a directory in its place; otherwise its first write fails with ENOSPC
  const char* diagnostic;
};

void PrintTo(const Blocked_Case& c, std::ostream* os) { *os << c.name; }

class FailedRun : public testing::TestWithParam<Blocked_Case> {};

TEST_P(FailedRun, LeavesEmptyTotalsAndAFailureReportInPlaceOfYesterdays) {
  const Blocked_Case& c = GetParam();
  Temp_Dir dir;
  Leave_Yesterdays_Run(dir.Path());
  Run_Result run;
  if (c.directory) {
    fs::remove(c.path);
    fs::create_directory(c.path);
    run = Run_Settle(dir.Path());
  } else {
    run = Run_Settle_With_Fault(dir.Path(), Shim_Fault{"WRITE", c.path, 0});
  }
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "wait\n");
  EXPECT_EQ(run.err, std::string("fare-settle: ") + c.diagnostic + "; no result is written\n");
  Expect_Failure_Left(c.diagnostic);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedRun,
    testing::Values(Blocked_Case{"TransferFileIsADirectory", "trans_history.txt", true,
                                 "trans_history.txt: cannot be created: Is a directory"},
                    Blocked_Case{"TransferFileOnAFullDisk", "trans_history.txt", false,
                                 "trans_history.txt: write failed: No space left on device"},
                    // The bus total is written by then: it must be emptied again.
                    Blocked_Case{"MetroTotalOnAFullDisk", "Total_Metro_Data.txt", false,
                                 "Total_Metro_Data.txt: write failed: No space left on device"},
                    Blocked_Case{"ReportOnAFullDisk", "Settlement_Report.txt", false,
                                 "Settlement_Report.txt: write failed: No space left on device"}),
    [](const testing::TestParamInfo<Blocked_Case>& param) {
      return std::string(param.param.name);
    });

#ifdef FARE_ALLOC_SHIM
// Every file of the working directory with its content, but the run lock, which holds the id of
// the last run that took it.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name != "fare-settle.lock")
      files[name] = entry.is_regular_file() ? Mask_Run_Identity(Read_Text(name)) : "<not a file>";
  }
  return files;
}

// Fails every allocation from the Nth on, for N = 0 and then N growing by next(N), until a run
// needs no more than N and settles. Each run, settling the batch in the working directory (which
// holds yesterday's run) with args, either fails before its wait and touches nothing, or fails
// after it and leaves no result, or settles exactly as a run without the shim; none ends by a
// signal.
void Sweep_Allocations(const std::vector<std::string>& args, long (*next)(long)) {
  const std::map<std::string, std::string> yesterday = Snapshot();
  Temp_Dir clean;
  for (const auto& [name, content] : yesterday) Write_Text(name, content);
  ASSERT_EQ(Run_Program(FARE_SETTLE_EXE, args, clean.Path()).exit_status, 0);
  const std::map<std::string, std::string> settled = Snapshot();
  Temp_Dir dir;
  int before_wait = 0, after_wait = 0;
  constexpr long LIMIT = 100000000;
  long n = 0;
  for (; n < LIMIT; n += next(n)) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(n));
    for (const auto& [name, content] : yesterday) Write_Text(name, content);
    Child_Options shim;
    shim.env = {{"LD_PRELOAD", FARE_ALLOC_SHIM},
                {"FARE_SHIM_ALLOC_FAIL_AFTER", std::to_string(n)},
                {"FARE_SHIM_NO_SLEEP", "1"}};
    Run_Result run = Run_Program(FARE_SETTLE_EXE, args, dir.Path(), shim);
    if (run.exit_status == 0) {
      EXPECT_EQ(Snapshot(), settled);
      break;
    }
    ASSERT_EQ(run.exit_status, 1) << run.err;
    ASSERT_EQ(run.err.rfind("fare-settle: ", 0), 0u) << run.err;
    if (Snapshot() == yesterday) {
      ++before_wait;
    } else {
      ++after_wait;
      Expect_Failure_Left("");
      if (testing::Test::HasFailure()) break;
    }
  }
  EXPECT_LT(n, LIMIT) << "no run settled";
  EXPECT_GT(before_wait, 0);
  EXPECT_GT(after_wait, 0);
}

TEST(OutOfMemory, AtEveryAllocationARunSettlesExactlyOrLeavesNoResult) {
  Temp_Dir dir;
  Leave_Yesterdays_Run(dir.Path());
  Sweep_Allocations({}, [](long) { return 1L; });
}

// A batch of many windows and pieces on four threads: allocations then fail inside the workers'
// tasks too (their pieces' lists, the card tables, the line buffers), in no fixed order, and the
// run must still end as one that fails on a single thread. N grows by a sixteenth each time.
TEST(OutOfMemory, FailingAllocationsInTheWorkersEndTheRunWithoutAResult) {
  Temp_Dir dir;
  Run_Result gen = Run_Program(FARE_GEN_EXE, {dir.Path(), "--records", "200000"}, dir.Path());
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  Write_Text("enable.txt", "1");
  ASSERT_EQ(Run_Program(FARE_SETTLE_EXE, {"--threads", "4"}, dir.Path()).exit_status, 0);
  // Today's batch holds one record more than yesterday's, so that its results differ.
  Write_Text(PAYMENT_FILES[0], Read_Text(PAYMENT_FILES[0]) + "1,1,0,1050,A\n");
  Write_Text("enable.txt", "1");
  Sweep_Allocations({"--threads", "4"}, [](long n) { return n / 16 + 1; });
}
#endif

}  // namespace
