// SPDX-License-Identifier: Apache-2.0
// Every thread count gives the same bytes, on the real executable: a generated batch big enough
// for many pieces and a small batch of odd lines are settled at several --threads (with and
// without --ledger) and verified at several, and every file the runs leave, stdout, stderr and the
// exit status must equal those of --threads 1 (the reports with their run times masked).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Report_Mask.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// The thread options compared; the first is the reference. "" runs without --threads (the
// default: every hardware thread the test may run on).
const char* const THREADS[] = {"1", "2", "3", "8", ""};

// Everything a run leaves: each file of its directory but the run lock (which holds the process
// id) by name, the three reports with their run times masked, and "<exit>", "<stdout>" and
// "<stderr>".
using Outcome = std::map<std::string, std::string>;

Outcome Outcome_Of(const std::string& dir, const Run_Result& run) {
  Outcome outcome = {
      {"<exit>", std::to_string(run.exit_status)}, {"<stdout>", run.out}, {"<stderr>", run.err}};
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == LOCK_FILE_NAME) continue;
    if (!entry.is_regular_file()) {
      outcome[name] = "<not a regular file>";
      continue;
    }
    const std::string bytes = Read_Text(entry.path().string());
    outcome[name] = name.rfind("Settlement_Report.", 0) == 0 ? Mask_Run_Identity(bytes) : bytes;
  }
  return outcome;
}

// Checks that outcome equals the reference, naming the first entry that differs.
void Expect_Same(const Outcome& reference, const Outcome& outcome, const std::string& what) {
  for (const auto& [name, bytes] : reference) {
    auto found = outcome.find(name);
    if (found == outcome.end()) {
      ADD_FAILURE() << what << ": " << name << " is missing";
    } else if (found->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at]) ++at;
      ADD_FAILURE() << what << ": " << name << " differs from --threads 1 at byte " << at << " of "
                    << bytes.size() << ": \"" << found->second.substr(at, 300)
                    << "\" where --threads 1 has \"" << bytes.substr(at, 300) << "\"";
    }
  }
  for (const auto& [name, bytes] : outcome) {
    if (reference.count(name) == 0) ADD_FAILURE() << what << ": " << name << " is extra";
  }
}

// Returns args with --threads threads in front, or args alone for "".
std::vector<std::string> With_Threads(const char* threads, std::vector<std::string> args) {
  if (*threads != '\0') args.insert(args.begin(), {"--threads", threads});
  return args;
}

// Runs fare-settle (or fare-settle --verify) with args at every count of THREADS at once, each in
// its own directory of dirs, and returns their outcomes in the order of THREADS.
std::vector<Outcome> Run_At_Every_Count(const std::vector<std::string>& dirs,
                                        const std::vector<std::string>& args) {
  std::vector<std::unique_ptr<Child_Process>> children;
  for (size_t k = 0; k < std::size(THREADS); ++k) {
    children.push_back(
        std::make_unique<Child_Process>(FARE_SETTLE_EXE, With_Threads(THREADS[k], args), dirs[k]));
  }
  std::vector<Outcome> outcomes;
  for (size_t k = 0; k < std::size(THREADS); ++k) {
    outcomes.push_back(Outcome_Of(dirs[k], children[k]->Wait()));
  }
  return outcomes;
}

// Copies every regular file of from into the new directory to.
void Copy_Directory(const std::string& from, const std::string& to) {
  fs::create_directory(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
  }
}

// A small generated batch with odd lines added: a byte-order mark, header-like lines, CR LF
// lines (more of them in one file than stderr shows), a line too long, rejected lines, a number
// with other characters, a card whose fares total -1050 (no divisor), and no paymentData_7005.txt.
void Add_Odd_Lines(const std::string& dir) {
  auto append = [&](const char* file, const std::string& text) {
    const std::string path = dir + "/" + file;
    Write_Text(path, Read_Text(path) + text);
  };
  const std::string path_7001 = dir + "/paymentData_7001.txt";
  Write_Text(path_7001, "\xEF\xBB\xBFtag,mode,code,fee,card_id\n" + Read_Text(path_7001));
  append("paymentData_5001.txt", "5,1,0,500,Z0\n9,1,0,1O50,Q7\n\n,,,\n5,1,0,300,CR1\r\n");
  append("paymentData_7002.txt", "6,0,0,-999,Z0\n6,0,0,250,CR1\r\n" + std::string(150, '7') + "\n");
  append("paymentData_7003.txt", "7,0,0,-551,Z0\n8,0,0,1050,ABCDEFGHIJ\nnot a record\n");
  std::string crlf;  // more than the five lines of one kind that stderr shows
  for (int k = 0; k < 8; ++k)
    crlf += std::to_string(k) + ",0,0,1050,W" + std::to_string(k) + "\r\n";
  append("paymentData_7004.txt", crlf + "tag,mode,code,fee,card\n9,0,0,1050,NOEND");  // no line end
  fs::remove(dir + "/paymentData_7005.txt");
}

struct Batch_Case {
  const char* name;
  int records;
  bool odd_lines;
};

void PrintTo(const Batch_Case& c, std::ostream* os) { *os << c.name; }

class ThreadCount : public testing::TestWithParam<Batch_Case> {};

// Settles the batch at every thread count, without and with a ledger, then verifies the settled
// directory and one whose trans_history.txt was changed at every thread count.
TEST_P(ThreadCount, GivesTheSameBytesAsOneThread) {
  Temp_Dir root;
  const std::string batch = root.Path() + "/batch";
  fs::create_directory(batch);
  Run_Result gen = Run_Program(
      FARE_GEN_EXE, {batch, "--records", std::to_string(GetParam().records), "--seed", "7"},
      root.Path());
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  if (GetParam().odd_lines) Add_Odd_Lines(batch);
  Write_Text(batch + "/" + FLAG_FILE, "1");

  for (const bool ledger : {false, true}) {
    std::vector<std::string> dirs;
    for (size_t k = 0; k < std::size(THREADS); ++k) {
      dirs.push_back(root.Path() + "/settle" + std::to_string(ledger) + "_" + std::to_string(k));
      Copy_Directory(batch, dirs.back());
    }
    std::vector<std::string> args;
    if (ledger) args = {"--ledger", "ledger.csv"};
    std::vector<Outcome> outcomes = Run_At_Every_Count(dirs, args);
    ASSERT_EQ(outcomes[0]["<exit>"], "0") << outcomes[0]["<stderr>"];
    ASSERT_EQ(outcomes[0][FLAG_FILE], "0");
    ASSERT_EQ(outcomes[0].count("ledger.csv"), size_t{ledger});
    for (size_t k = 1; k < std::size(THREADS); ++k) {
      Expect_Same(outcomes[0], outcomes[k],
                  std::string("settling at --threads '") + THREADS[k] + "'" +
                      (ledger ? " with --ledger" : ""));
    }
    if (!ledger) {
      // Verification only reads, so every count verifies the one settled directory.
      const std::string tampered = root.Path() + "/tampered";
      Copy_Directory(dirs[0], tampered);
      std::string history = Read_Text(tampered + "/" + TRANS_HISTORY_FILE);
      ASSERT_FALSE(history.empty());
      Write_Text(tampered + "/" + TRANS_HISTORY_FILE, history.substr(0, history.size() / 2));
      for (const std::string& verified : {dirs[0], tampered}) {
        std::vector<Outcome> verifies = Run_At_Every_Count(
            std::vector<std::string>(std::size(THREADS), verified), {"--verify"});
        EXPECT_EQ(verifies[0]["<exit>"], verified == tampered ? "4" : "0")
            << verifies[0]["<stderr>"];
        for (size_t k = 1; k < std::size(THREADS); ++k) {
          Expect_Same(verifies[0], verifies[k],
                      std::string("verifying at --threads '") + THREADS[k] + "'");
        }
      }
    }
    for (const std::string& dir : dirs) fs::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, ThreadCount,
                         testing::Values(Batch_Case{"Generated1M", 1000000, false},
                                         Batch_Case{"OddLines", 3001, true}),
                         [](const testing::TestParamInfo<Batch_Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
