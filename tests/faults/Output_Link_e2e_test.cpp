// SPDX-License-Identifier: Apache-2.0
// Symbolic links in place of the outputs: the real fare-settle never writes through one. The run
// fails naming the file, and the link's target, outside the batch directory, keeps its bytes (or,
// for a dangling link, is never created). Inputs may still be links.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "support/Child_Process.h"
#include "support/In_Process_Batch.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr char VICTIM_BYTES[] = "the victim's own bytes\n";
constexpr char LINK_REASON[] = ": cannot be created: is a symbolic link; not written through";

void Write_Batch(const std::string& dir) {
  const char* const lines[PAYMENT_FILE_COUNT] = {"1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
                                                 "4,0,0,1050,C\n", "5,0,0,1050,D\n",
                                                 "6,0,0,1050,E\n", "7,0,0,1050,F\n"};
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(dir + "/" + PAYMENT_FILES[i], lines[i]);
}

struct Link_Case {
  const char* output;
  bool dangling;  // the link points at a file that does not exist
};

void PrintTo(const Link_Case& c, std::ostream* os) { *os << c.output; }

class LinkInPlaceOfAnOutput : public testing::TestWithParam<Link_Case> {};

TEST_P(LinkInPlaceOfAnOutput, FailsTheRunNamingItAndLeavesTheTargetUntouched) {
  const Link_Case& c = GetParam();
  Temp_Dir outside;
  const std::string batch = outside.Path() + "/batch";
  fs::create_directory(batch);
  Write_Batch(batch);
  const std::string victim = outside.Path() + "/victim.txt";
  if (!c.dangling) Write_Text(victim, VICTIM_BYTES);
  const bool is_flag = std::string(c.output) == FLAG_FILE;
  // The flag link's target holds a go-ahead, which the run never reads: a link in the flag's
  // place ends the run before its wait.
  if (is_flag)
    Write_Text(victim, "1");
  else
    Write_Text(batch + "/enable.txt", "1");
  fs::create_symlink(victim, batch + "/" + c.output);
  const bool ledger = std::string(c.output) == "ledger.csv";
  Run_Result run = Run_Program(
      FARE_SETTLE_EXE,
      ledger ? std::vector<std::string>{"--ledger", "ledger.csv"} : std::vector<std::string>{},
      batch);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(run.err.find(std::string(c.output) + LINK_REASON), std::string::npos) << run.err;
  if (c.dangling) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "created through the link";
  } else {
    EXPECT_EQ(Read_Text(victim), is_flag ? "1" : VICTIM_BYTES);
  }
  // No result is claimed: the totals are empty or gone.
  for (const char* total : {BUS_TOTAL_FILE, METRO_TOTAL_FILE}) {
    std::string left = Read_Text(batch + "/" + total);
    EXPECT_TRUE(left.empty() || left == "<missing>") << total << ": " << left;
  }
  EXPECT_NE(Read_Text(batch + "/enable.txt"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LinkInPlaceOfAnOutput,
    testing::Values(Link_Case{"Total_Bus_Data.txt", false},
                    Link_Case{"Total_Metro_Data.txt", false}, Link_Case{"trans_history.txt", false},
                    Link_Case{"Settlement_Report.txt", false},
                    Link_Case{"Settlement_Report.json", false},
                    Link_Case{"Settlement_Report.html", false}, Link_Case{"enable.txt", false},
                    Link_Case{"ledger.csv", false}, Link_Case{"Total_Bus_Data.txt", true},
                    Link_Case{"trans_history.txt", true}, Link_Case{"Settlement_Report.html", true},
                    Link_Case{"ledger.csv", true}),
    [](const testing::TestParamInfo<Link_Case>& param) {
      std::string name;
      for (const char* p = param.param.output; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name + (param.param.dangling ? "Dangling" : "");
    });

TEST(LinkedInput, PaymentFilesLinkedInFromElsewhereAreRead) {
  Temp_Dir outside;
  const std::string batch = outside.Path() + "/batch";
  fs::create_directory(batch);
  Write_Batch(outside.Path());
  for (const char* name : PAYMENT_FILES) {
    fs::create_symlink(outside.Path() + "/" + name, batch + "/" + name);
  }
  Run_Result run = Run_Settle(batch);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Read_Text(batch + "/Total_Bus_Data.txt"), "1,1,581");
}

// Passes everything to the real disk, but turns the flag into a link to the victim just before the
// run writes it for the second time (its 0), as a terminal could between the go-ahead and the end.
class Flag_Swapping_Disk : public Real_Disk_Passthrough {
 public:
  explicit Flag_Swapping_Disk(std::string victim) : victim_(std::move(victim)) {}
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == FLAG_FILE && ++flag_writes_ == 2) {
      fs::remove(path);
      fs::create_symlink(victim_, path);
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }

 private:
  std::string victim_;
  int flag_writes_ = 0;
};

TEST(FlagSwappedForALink, AfterTheGoAheadFailsTheRunAndLeavesTheTargetUntouched) {
  Temp_Dir outside;
  const std::string batch = outside.Path() + "/batch";
  fs::create_directory(batch);
  Write_Batch(batch);
  const std::string victim = outside.Path() + "/victim.txt";
  Write_Text(victim, VICTIM_BYTES);
  Write_Text(batch + "/enable.txt", "1");
  fs::current_path(batch);
  Flag_Swapping_Disk disk(victim);
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  fs::current_path(outside.Path());
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.failure, std::string("enable.txt") + LINK_REASON);
  EXPECT_EQ(Read_Text(victim), VICTIM_BYTES);
  Expect_Results("", "", batch);
}

}  // namespace
