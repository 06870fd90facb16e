// SPDX-License-Identifier: Apache-2.0
// Every end of a run in its metrics file, with the real fare-settle: the kind of day and its
// gauges, a lock that cannot be taken (the failed status with the lock's reason), and a lock held
// by another (the holder's status kept, the refusal's time set, and kept by the runs after).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr char PROMTOOL[] = "/usr/bin/promtool";
constexpr const char* REASONS[] = {"no_result", "out_of_memory", "lock_not_a_regular_file",
                                   "lock_not_permitted", "lock_error"};

// The samples of a metrics file by name and labels.
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

std::string Reason_Sample(const char* reason) {
  return std::string("fare_settle_run_failure_reason{reason=\"") + reason + "\"}";
}

std::string Status_Sample(const char* status) {
  return std::string("fare_settle_run_status{status=\"") + status + "\"}";
}

long long Near_Now(const std::string& value) {
  return std::llabs(std::stoll(value) - static_cast<long long>(std::time(nullptr)));
}

class Metrics_Ends : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("batch");
    fs::current_path("batch");
    Copy_Typical_Batch();
    fs::current_path("..");
    metrics_ = dir_.Path() + "/fare_settle.prom";
  }

  Run_Result Run(const std::string& flag = "1") {
    Write_Text("batch/enable.txt", flag);
    return Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", metrics_}, dir_.Path());
  }

  std::map<std::string, std::string> Metrics() { return Samples(Read_Text(metrics_)); }

  // Checks that promtool accepts the metrics file without a lint finding.
  void Expect_Promtool_Accepts() {
    Run_Result check = Run_Program(
        "/bin/sh", {"-c", std::string(PROMTOOL) + " check metrics < '" + metrics_ + "'"},
        dir_.Path());
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
  }

  Temp_Dir dir_;
  std::string metrics_;
};

TEST_F(Metrics_Ends, SettledDayNamesItsKindAndItsGauges) {
  ASSERT_EQ(Run().exit_status, 0);
  Expect_Promtool_Accepts();
  auto s = Metrics();
  EXPECT_EQ(s[Status_Sample("settled")], "1");
  EXPECT_EQ(s["fare_settle_go_ahead_received"], "1");
  EXPECT_EQ(s["fare_settle_repeated_batch"], "0");
  EXPECT_EQ(s["fare_settle_records"], "7");
  EXPECT_EQ(s["fare_settle_lock_refused_timestamp_seconds"], "0");
  for (const char* reason : REASONS) EXPECT_EQ(s[Reason_Sample(reason)], "0") << reason;
}

// No go-ahead in 180 polls (the shim makes them instant): settled, with warnings, gauge at 0. No
// payment files at all: settled with warnings, zero records.
TEST_F(Metrics_Ends, DayWithoutGoAheadOrWithoutRecordsIsSettledWithWarnings) {
  Run_Result run = Run("0");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  auto s = Metrics();
  EXPECT_EQ(s[Status_Sample("settled with warnings")], "1");
  EXPECT_EQ(s[Status_Sample("settled")], "0");
  EXPECT_EQ(s["fare_settle_go_ahead_received"], "0");
  EXPECT_NE(s["fare_settle_warnings"], "0");

  for (const auto& entry : fs::directory_iterator("batch")) {
    if (entry.path().filename().string().rfind("paymentData_", 0) == 0) fs::remove(entry.path());
  }
  ASSERT_EQ(Run().exit_status, 0);
  s = Metrics();
  EXPECT_EQ(s["fare_settle_records"], "0");
  EXPECT_EQ(s["fare_settle_go_ahead_received"], "1");
  EXPECT_EQ(s[Status_Sample("settled with warnings")], "1");
}

// A lock that cannot be taken: exit 1, the failed status with the reason's label, no figures,
// the last success kept.
TEST_F(Metrics_Ends, LockThatCannotBeTakenWritesTheFailedStatusWithItsReason) {
  ASSERT_EQ(Run().exit_status, 0);
  std::string last_success = Metrics()["fare_settle_last_success_timestamp_seconds"];
  const std::vector<std::pair<const char*, std::function<void()>>> plants = {
      {"directory", [] { fs::create_directory("batch/fare-settle.lock"); }},
      {"symbolic link", [] { fs::create_symlink("elsewhere.txt", "batch/fare-settle.lock"); }},
  };
  for (const auto& [name, plant] : plants) {
    SCOPED_TRACE(name);
    fs::remove_all("batch/fare-settle.lock");
    plant();
    Run_Result run = Run();
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(Read_Text("batch/enable.txt"), "1") << "nothing of the batch is done";
    Expect_Promtool_Accepts();
    auto s = Metrics();
    EXPECT_EQ(s[Status_Sample("failed")], "1");
    EXPECT_EQ(s[Status_Sample("settled")], "0");
    for (const char* reason : REASONS) {
      EXPECT_EQ(s[Reason_Sample(reason)],
                std::string(reason) == "lock_not_a_regular_file" ? "1" : "0")
          << reason;
    }
    EXPECT_EQ(s["fare_settle_last_success_timestamp_seconds"], last_success);
    EXPECT_LE(Near_Now(s["fare_settle_last_run_timestamp_seconds"]), 60);
    EXPECT_EQ(s.count("fare_settle_records"), 0u);
  }
}

// A lock held by another run or by a verification: exit 3, the holder's status left as it was,
// the refusal's time set; the next run keeps that time and ends after it.
TEST_F(Metrics_Ends, LockHeldByAnotherKeepsItsStatusAndSetsTheRefusalTime) {
  ASSERT_EQ(Run().exit_status, 0);
  auto before = Metrics();
  for (int how : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(how == LOCK_EX ? "a run" : "a verification");
    int fd = open("batch/fare-settle.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, how | LOCK_NB), 0);
    Run_Result run = Run();
    close(fd);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    Expect_Promtool_Accepts();
    auto s = Metrics();
    EXPECT_LE(Near_Now(s["fare_settle_lock_refused_timestamp_seconds"]), 60);
    s.erase("fare_settle_lock_refused_timestamp_seconds");
    auto kept = before;
    kept.erase("fare_settle_lock_refused_timestamp_seconds");
    EXPECT_EQ(s, kept) << "the holder's metrics are left as they were";
  }
  std::string refused = Metrics()["fare_settle_lock_refused_timestamp_seconds"];
  ASSERT_EQ(Run().exit_status, 0);
  auto after = Metrics();
  EXPECT_EQ(after["fare_settle_lock_refused_timestamp_seconds"], refused);
  EXPECT_GE(std::stoll(after["fare_settle_last_run_timestamp_seconds"]), std::stoll(refused));
}

// A refusal before any run told its end: the file says so, never succeeded, with no status.
TEST_F(Metrics_Ends, RefusalBeforeAnyRunWritesAFileOfItsOwn) {
  int fd = open("batch/fare-settle.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  Run_Result run = Run();
  close(fd);
  EXPECT_EQ(run.exit_status, 3) << run.err;
  Expect_Promtool_Accepts();
  auto s = Metrics();
  EXPECT_EQ(s["fare_settle_last_run_timestamp_seconds"], "0");
  EXPECT_EQ(s["fare_settle_last_success_timestamp_seconds"], "0");
  EXPECT_LE(Near_Now(s["fare_settle_lock_refused_timestamp_seconds"]), 60);
  EXPECT_EQ(s.size(), 3u);
}

}  // namespace
