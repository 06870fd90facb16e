// SPDX-License-Identifier: Apache-2.0
// Hard links in place of the files a run writes: the real fare-settle never writes into a file that
// has another name. The run fails naming the file, and the other name's file, outside the batch
// directory, keeps its bytes, on the failure path too. A linked flag or lock ends the run before
// its wait, so that the day settled before stands.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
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

constexpr char VICTIM_BYTES[] = "the other name's own bytes\n";
constexpr char HARD_LINK_REASON[] = "has another name (a hard link); not written through";
constexpr char SETTLED_BUS_TOTAL[] = "1,1,581";

void Write_Batch(const std::string& dir) {
  const char* const lines[PAYMENT_FILE_COUNT] = {"1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
                                                 "4,0,0,1050,C\n", "5,0,0,1050,D\n",
                                                 "6,0,0,1050,E\n", "7,0,0,1050,F\n"};
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(dir + "/" + PAYMENT_FILES[i], lines[i]);
}

// A batch settled once, with every output there is: the ledger and the signature included. The
// directory is DIR/batch, the signing key DIR/key.pem.
class Settled_Batch {
 public:
  Settled_Batch() : batch_(root_.Path() + "/batch"), key_(root_.Path() + "/key.pem") {
    fs::create_directory(batch_);
    Write_Batch(batch_);
    Run_Result key = Run_Program("/usr/bin/openssl",
                                 {"genpkey", "-algorithm", "ed25519", "-out", key_}, root_.Path());
    EXPECT_EQ(key.exit_status, 0) << key.err;
    fs::permissions(key_, fs::perms::owner_read | fs::perms::owner_write);
    Run_Result first = Run_Settle_Again();
    EXPECT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(Read_Text(batch_ + "/" + BUS_TOTAL_FILE), SETTLED_BUS_TOTAL);
  }
  const std::string& Batch() const { return batch_; }
  std::string Outside(const std::string& name) const { return root_.Path() + "/" + name; }
  // Puts a hard link to a new file outside the batch, holding VICTIM_BYTES, in name's place.
  // Returns that file's path.
  std::string Link_To_Victim(const std::string& name) const {
    const std::string victim = Outside("victim-" + name);
    Write_Text(victim, VICTIM_BYTES);
    fs::remove(batch_ + "/" + name);
    fs::create_hard_link(victim, batch_ + "/" + name);
    return victim;
  }
  // Runs fare-settle over the batch as the first run did, with the go-ahead given unless the flag
  // is to be left as it is.
  Run_Result Run_Settle_Again(bool give_go_ahead = true) const {
    if (give_go_ahead) Write_Text(batch_ + "/" + FLAG_FILE, "1");
    return Run_Program(FARE_SETTLE_EXE, {"--ledger", "ledger.csv", "--sign-key", key_}, batch_);
  }

 private:
  Temp_Dir root_;
  std::string batch_;
  std::string key_;
};

struct Hard_Link_Case {
  const char* name;
  bool before_wait;  // the flag and the lock: refused when the run starts
};

void PrintTo(const Hard_Link_Case& c, std::ostream* os) { *os << c.name; }

class HardLinkInPlaceOfAFile : public testing::TestWithParam<Hard_Link_Case> {};

TEST_P(HardLinkInPlaceOfAFile, FailsTheRunNamingItAndLeavesTheOtherNameUntouched) {
  const Hard_Link_Case& c = GetParam();
  Settled_Batch settled;
  const bool is_flag = std::string(c.name) == FLAG_FILE;
  const bool is_lock = std::string(c.name) == LOCK_FILE_NAME;
  const std::string victim = settled.Link_To_Victim(c.name);
  if (!is_flag) Write_Text(settled.Batch() + "/" + FLAG_FILE, "1");
  std::map<std::string, std::string> before = Directory_State(settled.Batch());
  Run_Result run = settled.Run_Settle_Again(false);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const std::string reason = std::string(c.name) +
                             (is_lock ? ": cannot take the run lock: " : ": cannot be created: ") +
                             HARD_LINK_REASON;
  EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  EXPECT_EQ(Read_Text(victim), VICTIM_BYTES);
  if (c.before_wait) {
    // Nothing was printed, waited for or written: yesterday's results stand, and the linked name
    // is still there. Only the lock holds the new run's id when it was the flag that was linked.
    EXPECT_EQ(run.out, "");
    std::map<std::string, std::string> after = Directory_State(settled.Batch());
    if (!is_lock) {
      before.erase(LOCK_FILE_NAME);
      after.erase(LOCK_FILE_NAME);
    }
    EXPECT_EQ(before, after);
    EXPECT_EQ(Read_Text(settled.Batch() + "/" + BUS_TOTAL_FILE), SETTLED_BUS_TOTAL);
  } else {
    for (const char* total : {BUS_TOTAL_FILE, METRO_TOTAL_FILE}) {
      std::string left = Read_Text(settled.Batch() + "/" + total);
      EXPECT_TRUE(left.empty() || left == "<missing>") << total << ": " << left;
    }
    EXPECT_NE(Read_Text(settled.Batch() + "/" + FLAG_FILE), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, HardLinkInPlaceOfAFile,
    testing::Values(Hard_Link_Case{BUS_TOTAL_FILE, false}, Hard_Link_Case{METRO_TOTAL_FILE, false},
                    Hard_Link_Case{TRANS_HISTORY_FILE, false}, Hard_Link_Case{REPORT_FILE, false},
                    Hard_Link_Case{REPORT_JSON_FILE, false},
                    Hard_Link_Case{REPORT_HTML_FILE, false}, Hard_Link_Case{REPORT_SIG_FILE, false},
                    Hard_Link_Case{"ledger.csv", false}, Hard_Link_Case{FLAG_FILE, true},
                    Hard_Link_Case{LOCK_FILE_NAME, true}),
    [](const testing::TestParamInfo<Hard_Link_Case>& param) {
      std::string name;
      for (const char* p = param.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// The run fails at its first output, the bus total; every file the withdrawal then empties,
// replaces or removes is a hard link to a file elsewhere. None of those files is written: each
// name is removed, and the failure reports are written as new files in the reports' places.
TEST(HardLinksOnTheFailurePath, TheWithdrawalWritesIntoNoOtherNamesFile) {
  Settled_Batch settled;
  const std::vector<std::string> names = {BUS_TOTAL_FILE,   METRO_TOTAL_FILE, REPORT_FILE,
                                          REPORT_JSON_FILE, REPORT_HTML_FILE, REPORT_SIG_FILE,
                                          "ledger.csv"};
  std::vector<std::string> victims;
  for (const std::string& name : names) victims.push_back(settled.Link_To_Victim(name));
  Run_Result run = settled.Run_Settle_Again();
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(run.err.find(std::string(BUS_TOTAL_FILE) + ": cannot be created: " + HARD_LINK_REASON),
            std::string::npos)
      << run.err;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Read_Text(victims[i]), VICTIM_BYTES) << names[i];
    EXPECT_EQ(fs::hard_link_count(victims[i]), 1U) << names[i] << " was not removed";
  }
  for (const char* report : {REPORT_FILE, REPORT_JSON_FILE, REPORT_HTML_FILE}) {
    EXPECT_NE(Read_Text(settled.Batch() + "/" + report).find("failed"), std::string::npos)
        << report;
  }
  EXPECT_EQ(Read_Text(settled.Batch() + "/" + REPORT_FILE).rfind("status: failed: ", 0), 0U);
}

// Passes everything to the real disk, but puts a hard link to the victim in the flag's place just
// before the run writes the flag for the second time (its 0), as a terminal could between the
// go-ahead and the end: the check before the wait cannot see it, the write must.
class Flag_Linking_Disk : public Real_Disk_Passthrough {
 public:
  explicit Flag_Linking_Disk(std::string victim) : victim_(std::move(victim)) {}
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == FLAG_FILE && ++flag_writes_ == 2) {
      fs::remove(path);
      fs::create_hard_link(victim_, path);
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }

 private:
  std::string victim_;
  int flag_writes_ = 0;
};

TEST(FlagLinkedDuringTheRun, FailsTheRunAndLeavesTheOtherNameUntouched) {
  Temp_Dir outside;
  const std::string batch = outside.Path() + "/batch";
  fs::create_directory(batch);
  Write_Batch(batch);
  const std::string victim = outside.Path() + "/victim.txt";
  Write_Text(victim, VICTIM_BYTES);
  Write_Text(batch + "/" + FLAG_FILE, "1");
  fs::current_path(batch);
  Flag_Linking_Disk disk(victim);
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  fs::current_path(outside.Path());
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.failure, std::string(FLAG_FILE) + ": cannot be created: " + HARD_LINK_REASON);
  EXPECT_EQ(Read_Text(victim), VICTIM_BYTES);
  Expect_Results("", "", batch);
}

}  // namespace
