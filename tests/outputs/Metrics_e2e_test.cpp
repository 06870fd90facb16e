// SPDX-License-Identifier: Apache-2.0
// --metrics FILE on the real executable: promtool accepts the file with no lint finding, it holds
// the example's totals, it is replaced by a rename (never rewritten in place, no temporary left),
// and a failed run leaves a failed status with no figures, keeping the last success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// An absolute path, so the lookup does not depend on PATH. Promtool_Check puts it into a shell
// command unquoted, so it must hold no spaces or shell characters.
constexpr char PROMTOOL[] = "/usr/bin/promtool";

// The samples of a metrics file by name and labels ("fare_settle_total_won{operator=\"bus\"}").
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Split at the last space, because label values may hold spaces:
    // fare_settle_run_status{status="settled with warnings"} 0 gives the value 0 and keeps the
    // label whole.
    size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

// Runs promtool check metrics on path; returns its exit status and everything it said.
Run_Result Promtool_Check(const std::string& path, const std::string& dir) {
  // The file goes to promtool on standard input, and the redirection needs a shell. The single
  // quotes let path hold spaces, but not a single quote.
  return Run_Program("/bin/sh", {"-c", std::string(PROMTOOL) + " check metrics < '" + path + "'"},
                     dir);
}

class Metrics : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a machine without promtool gets
    // this one message.
    ASSERT_TRUE(fs::exists(PROMTOOL)) << "install Debian's prometheus package for promtool";
    fs::create_directory("batch");
    fs::create_directory("collector");
    // The batch is copied into the current directory, hence the step in and back out. The tests'
    // relative paths then start at the temporary directory.
    fs::current_path("batch");
    Copy_Typical_Batch();
    fs::current_path("..");
    metrics_ = dir_.Path() + "/collector/fare_settle.prom";
  }

  Run_Result Settle() {
    // A settled run leaves enable.txt at 0, so it is set again before each run; a test can then
    // call Settle twice.
    Write_Text("batch/enable.txt", "1");
    return Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", metrics_}, dir_.Path());
  }

  Temp_Dir dir_;
  std::string metrics_;
};

TEST_F(Metrics, SettledRunWritesTheTotalsInAFilePromtoolAccepts) {
  Run_Result run = Settle();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = Read_Text(metrics_);
  Run_Result check = Promtool_Check(metrics_, dir_.Path());
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  // Any output on either stream counts as a finding, even when the exit status is 0.
  EXPECT_EQ(check.out + check.err, "") << "lint findings";
  // Looking up a missing sample with [] inserts an empty value, so the comparison fails instead of
  // throwing. The loop below then visits that name too.
  auto s = Samples(text);
  EXPECT_EQ(s["fare_settle_total_won{operator=\"bus\"}"], "581");
  EXPECT_EQ(s["fare_settle_total_won{operator=\"metro\"}"], "5969");
  EXPECT_EQ(s["fare_settle_run_status{status=\"settled\"}"], "1");
  EXPECT_EQ(s["fare_settle_run_status{status=\"settled with warnings\"}"], "0");
  EXPECT_EQ(s["fare_settle_run_status{status=\"failed\"}"], "0");
  EXPECT_EQ(s["fare_settle_records"], "7");
  EXPECT_EQ(s["fare_settle_transfer_cards"], "1");
  EXPECT_EQ(s["fare_settle_rejected_lines"], "0");
  EXPECT_EQ(s["fare_settle_warnings"], "0");
  // A settled run is itself the latest success, so the two times must be equal.
  EXPECT_EQ(s["fare_settle_last_success_timestamp_seconds"],
            s["fare_settle_last_run_timestamp_seconds"]);
  long long now = static_cast<long long>(std::time(nullptr));
  EXPECT_LE(std::abs(std::stoll(s["fare_settle_last_run_timestamp_seconds"]) - now), 60);
  // Seconds with three decimals; the run skips the poll's pause, so no lower bound holds.
  EXPECT_TRUE(
      std::regex_match(s["fare_settle_run_duration_seconds"], std::regex("[0-9]+\\.[0-9]{3}")))
      << s["fare_settle_run_duration_seconds"];
  // Every metric has its HELP and TYPE.
  for (const auto& [sample, value] : s) {
    // Labels are cut off, as HELP and TYPE name the metric only; without a brace, find gives npos
    // and substr keeps the whole name.
    std::string name = sample.substr(0, sample.find('{'));
    EXPECT_NE(text.find("# HELP " + name + " "), std::string::npos) << name;
    EXPECT_NE(text.find("# TYPE " + name + " gauge\n"), std::string::npos) << name;
  }
}

TEST_F(Metrics, FileIsReplacedByARenameAndNoTemporaryIsLeft) {
  Write_Text(metrics_, "yesterday\n");
  std::ifstream old(metrics_, std::ios::binary);  // the old file, held open through the run
  ASSERT_TRUE(old);
  Run_Result run = Settle();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Written in place, the old file would hold the new figures too.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "yesterday\n");
  EXPECT_NE(Read_Text(metrics_).find("fare_settle_total_won{operator=\"bus\"} 581\n"),
            std::string::npos);
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator("collector")) entries += entry.exists();
  EXPECT_EQ(entries, 1u);
}

TEST_F(Metrics, FailedRunLeavesAFailedStatusWithoutFiguresAndKeepsTheLastSuccess) {
  // This run must settle first, so that there is a success time for the failed run to keep.
  ASSERT_EQ(Settle().exit_status, 0);
  auto before = Samples(Read_Text(metrics_));
  fs::remove("batch/trans_history.txt");
  fs::create_directory("batch/trans_history.txt");  // extraction cannot write it
  Run_Result run = Settle();
  ASSERT_EQ(run.exit_status, 1) << run.err;
  const std::string text = Read_Text(metrics_);
  Run_Result check = Promtool_Check(metrics_, dir_.Path());
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "");
  auto s = Samples(text);
  EXPECT_EQ(s["fare_settle_run_status{status=\"failed\"}"], "1");
  EXPECT_EQ(s["fare_settle_run_status{status=\"settled\"}"], "0");
  EXPECT_EQ(s["fare_settle_last_success_timestamp_seconds"],
            before["fare_settle_last_success_timestamp_seconds"]);
  // Times are compared as whole seconds and both runs may fall in the same one, so equality is
  // allowed.
  EXPECT_GE(std::stoll(s["fare_settle_last_run_timestamp_seconds"]),
            std::stoll(before["fare_settle_last_run_timestamp_seconds"]));
  for (const char* figure : {"fare_settle_total_won", "fare_settle_records",
                             "fare_settle_transfer_cards", "fare_settle_rejected_lines"}) {
    // The raw text is searched rather than the samples, so even a HELP or TYPE line left for a
    // figure fails.
    EXPECT_EQ(text.find(figure), std::string::npos) << figure << " is stale:\n" << text;
  }
}

TEST_F(Metrics, FailedFirstRunSaysItNeverSucceeded) {
  // The run fails with no earlier metrics file to take a success time from, so 0 is expected.
  fs::create_directory("batch/trans_history.txt");
  Run_Result run = Settle();
  ASSERT_EQ(run.exit_status, 1) << run.err;
  auto s = Samples(Read_Text(metrics_));
  EXPECT_EQ(s["fare_settle_last_success_timestamp_seconds"], "0");
  EXPECT_EQ(s["fare_settle_run_status{status=\"failed\"}"], "1");
}

// Monitoring never stops payment: a metrics path that cannot be written is a warning, the batch
// is settled all the same, and the exit status (6) says that the metrics were lost.
TEST_F(Metrics, APathThatCannotBeWrittenIsAWarningAndTheBatchIsSettled) {
  struct Path_Case {
    const char* path;  // relative to the batch directory
    const char* problem;
  };
  const Path_Case cases[] = {
      {"no-such-dir/x.prom", "its directory no-such-dir does not exist"},
      {"Total_Bus_Data.txt", "names one of the batch's own files; choose another file"},
      {".", "is a directory"},
  };
  for (const Path_Case& c : cases) {
    SCOPED_TRACE(c.path);
    Write_Text("batch/enable.txt", "1");
    fs::remove("batch/Total_Bus_Data.txt");
    Run_Result run =
        Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", c.path}, dir_.Path());
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_EQ(run.err.rfind(std::string("fare-settle: --metrics ") + c.path + ": " + c.problem +
                                "; no metrics are written, the batch is settled all the same\n",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(Read_Text("batch/enable.txt"), "0");
    EXPECT_EQ(Read_Text("batch/Total_Bus_Data.txt"), "1,1,581");
    EXPECT_FALSE(fs::exists("batch/no-such-dir"));
  }
}

// A relative metrics path is taken in the batch directory, as given.
TEST_F(Metrics, ARelativePathIsTakenInTheBatchDirectory) {
  Write_Text("batch/enable.txt", "1");
  Run_Result run =
      Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", "m.prom"}, dir_.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(Read_Text("batch/m.prom").find("fare_settle_total_won{operator=\"bus\"} 581\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("m.prom"));
}

// Monitoring never stops payment: a metrics file that cannot be written is told in one line on
// stderr, and the batch is settled all the same (flag 0, totals written, exit 6). A link in the
// metrics file's place is never followed nor written through: its other end is left as it was.
// (A missing directory is told before the wait, above.)
TEST_F(Metrics, FileThatCannotBeWrittenIsToldAndTheBatchIsSettledAllTheSame) {
  fs::create_directory("elsewhere");
  Write_Text("elsewhere/precious", "precious\n");
  struct Case {
    const char* name;
    std::function<void(const std::string& metrics)> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"symbolic link to a file",
       [&](const std::string& m) { fs::create_symlink(dir_.Path() + "/elsewhere/precious", m); },
       "it is a symbolic link, which is never written through"},
      {"symbolic link to nothing",
       [&](const std::string& m) { fs::create_symlink(dir_.Path() + "/elsewhere/none", m); },
       "it is a symbolic link, which is never written through"},
      {"hard link",
       [&](const std::string& m) { fs::create_hard_link(dir_.Path() + "/elsewhere/precious", m); },
       "it has another name (a hard link), which is never written through"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string metrics = metrics_;
    fs::remove(metrics);
    fs::remove("batch/Settlement_Report.txt");  // each case a first settlement, no repeat
    if (c.plant) c.plant(metrics);
    Write_Text("batch/enable.txt", "1");
    Write_Text("batch/Total_Bus_Data.txt", "old");
    Run_Result run =
        Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", metrics}, dir_.Path());
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_EQ(run.err, "fare-settle: " + metrics + ": cannot be replaced: " + c.reason + "\n");
    EXPECT_EQ(Read_Text("batch/enable.txt"), "0");
    EXPECT_EQ(Read_Text("batch/Total_Bus_Data.txt"), "1,1,581");
    EXPECT_EQ(run.out.substr(run.out.find("-Result-")),
              "-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
    EXPECT_EQ(Read_Text("elsewhere/precious"), "precious\n");
    EXPECT_FALSE(fs::exists("elsewhere/none"));
    if (c.plant) {
      EXPECT_TRUE(fs::is_symlink(metrics) || fs::hard_link_count(metrics) == 2);
    }
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator("collector"))
      entries += entry.exists() || entry.is_symlink();
    EXPECT_EQ(entries, c.plant ? 1u : 0u) << "a temporary is left";
  }
}

// A directory the run may not write into is told the same way; root may write anywhere.
TEST_F(Metrics, DirectoryWithoutPermissionIsToldAndTheBatchIsSettled) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  fs::permissions("collector", fs::perms::owner_read | fs::perms::owner_exec);
  Run_Result run = Settle();
  fs::permissions("collector", fs::perms::owner_all);
  EXPECT_EQ(run.exit_status, 6);
  EXPECT_EQ(run.err, "fare-settle: " + metrics_ + ": cannot be replaced: Permission denied\n");
  EXPECT_EQ(Read_Text("batch/enable.txt"), "0");
  EXPECT_EQ(Read_Text("batch/Total_Bus_Data.txt"), "1,1,581");
}

// The temporary file lies beside the name given, not beside what a link there leads to, and is
// made with mode 0666 before the umask: 0660 under umask 0007.
TEST_F(Metrics, FileLiesBesideTheNameGivenWithTheModeTheUmaskLeaves) {
  fs::create_directory("real");
  fs::create_directory_symlink(dir_.Path() + "/real", "linked");
  std::string metrics = dir_.Path() + "/linked/../collector/fare_settle.prom";
  Write_Text("batch/enable.txt", "1");
  mode_t saved = umask(0007);  // the child's, as it inherits it
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--metrics", metrics}, dir_.Path());
  umask(saved);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(Read_Text(metrics_).find("fare_settle_total_won"), std::string::npos);
  EXPECT_EQ(fs::status(metrics_).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::group_write);
}

}  // namespace
