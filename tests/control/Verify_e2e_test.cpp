// SPDX-License-Identifier: Apache-2.0
// fare-settle --verify with the real program on a batch settled by a real run: a settled batch
// verifies; each kind of tampering gives its status and names the file; a directory that cannot
// be verified gives status 1 and the reason; the directory is byte for byte unchanged afterwards,
// the flag holding 1 included; a read-only directory and a copy elsewhere verify; a held run lock
// gives status 3 at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_DIFFERS = 4;

// Three transfer cards (A, B, C) give trans_history.txt six lines; D and E pay ordinary fares.
void Write_Batch() {
  Write_Text("paymentData_5001.txt", "1,1,0,1050,A\n3,1,0,500,B\n");
  Write_Text("paymentData_7001.txt", "2,0,0,250,A\n4,0,0,1050,B\n5,0,0,300,C\n");
  Write_Text("paymentData_7002.txt", "6,0,0,1050,D\n");
  Write_Text("paymentData_7003.txt", "7,0,0,1050,E\n8,0,0,1050,E\n");
  Write_Text("paymentData_7004.txt", "9,0,0,1050,C\n");
  Write_Text("paymentData_7005.txt", "10,0,0,1050,D\n");
}

// Settles the batch in the working directory with a real run, then sets the flag to 1 so that a
// verification that read it as a go-ahead, or wrote it, would show.
void Settle_Batch() {
  Run_Result run = Run_Settle(fs::current_path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  Write_Text("enable.txt", "1");
}

Run_Result Verify(const std::string& dir) {
  return Run_Program(FARE_SETTLE_EXE, {"-C", dir, "--verify"}, "/");
}

TEST(VerifyE2e, SettledBatchVerifiesAndStaysUnchanged) {
  Temp_Dir batch;
  Write_Batch();
  Settle_Batch();
  const auto before = Directory_State(batch.Path());
  Run_Result verified = Verify(batch.Path());
  EXPECT_EQ(verified.exit_status, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  // First the day and the directory the report names, as the text report gives them.
  const std::vector<std::string> report = Lines_Of(Read_Text("Settlement_Report.txt"));
  ASSERT_GE(report.size(), 7u);
  EXPECT_EQ(report[5].substr(0, 15), "business date: ");
  EXPECT_EQ(report[6], "batch directory: " + batch.Path());
  EXPECT_EQ(verified.out, report[5] + "\n" + report[6] + "\n" +
                              "paymentData_5001.txt: matches\n"
                              "paymentData_7001.txt: matches\n"
                              "paymentData_7002.txt: matches\n"
                              "paymentData_7003.txt: matches\n"
                              "paymentData_7004.txt: matches\n"
                              "paymentData_7005.txt: matches\n"
                              "Total_Bus_Data.txt: matches\n"
                              "Total_Metro_Data.txt: matches\n"
                              "trans_history.txt: matches\n"
                              "Settlement_Report.txt: matches\n"
                              "Settlement_Report.json: matches\n"
                              "Settlement_Report.html: matches\n"
                              "verified (the report's own digests were trusted)\n");
  EXPECT_EQ(Directory_State(batch.Path()), before);
}

struct Tampering {
  const char* name;
  std::function<void()> change;       // run in the batch directory after the run settled it
  std::function<std::string()> line;  // the check line that names the file, worked out after
  int status;
  long long differences;                     // for status 4
  std::function<void()> before_run = [] {};  // run in the batch directory before the run
};

// Replaces the first from in the file name by to.
void Edit_File(const char* name, const std::string& from, const std::string& to) {
  std::string text = Read_Text(name);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << name << ": " << from;
  text.replace(at, from.size(), to);
  Write_Text(name, text);
}

std::vector<std::string> Trans_Lines() { return Lines_Of(Read_Text("trans_history.txt")); }

void Write_Trans_Without(size_t index) {
  std::vector<std::string> lines = Trans_Lines();
  ASSERT_EQ(lines.size(), 6u);
  lines.erase(lines.begin() + static_cast<long>(index));
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  Write_Text("trans_history.txt", text);
}

TEST(VerifyE2e, EachTamperingGivesItsStatusAndNamesTheFile) {
  const Tampering cases[] = {
      {"a total edited by one digit",
       [] {
         std::string total = Read_Text("Total_Metro_Data.txt");
         total.back() = total.back() == '9' ? '8' : static_cast<char>(total.back() + 1);
         Write_Text("Total_Metro_Data.txt", total);
       },
       [] { return "Total_Metro_Data.txt: differs: holds \""; }, EXIT_DIFFERS, 1},
      {"a middle line removed from trans_history.txt", [] { Write_Trans_Without(2); },
       [] { return "trans_history.txt: differs from line 3"; }, EXIT_DIFFERS, 1},
      {"the last line removed from trans_history.txt", [] { Write_Trans_Without(5); },
       [] { return "trans_history.txt: has 5 lines, expected 6"; }, EXIT_DIFFERS, 1},
      {"a total file missing", [] { fs::remove("Total_Bus_Data.txt"); },
       [] { return "Total_Bus_Data.txt: missing; the payment files settle to \""; }, EXIT_DIFFERS,
       1},
      {"a total file that cannot be read",
       [] {
         fs::remove("Total_Bus_Data.txt");
         fs::create_directory("Total_Bus_Data.txt");
       },
       [] { return "fare-settle: cannot verify: Total_Bus_Data.txt: not a regular file"; }, 1, 0},
      // 7003 holds "7,0,0,1050,E\n8,0,0,1050,E\n": card E pays two ordinary metro fares.
      {"a payment file changed after the run",
       [] { Write_Text("paymentData_7003.txt", "7,0,0,1050,E\n"); },
       [] { return "paymentData_7003.txt: changed since the run (size 26 -> 13)"; }, EXIT_DIFFERS,
       5},  // and the metro total and the three reports' figures
      {"a payment file changed after the run, same size, same totals",
       [] { Write_Text("paymentData_7003.txt", "7,0,0,1050,E\n8,0,0,1050,F\n"); },
       [] { return "paymentData_7003.txt: changed since the run (same size 26, other SHA-256)"; },
       EXIT_DIFFERS, 1},
      {"a payment file missing after the run", [] { fs::remove("paymentData_7002.txt"); },
       [] { return "paymentData_7002.txt: missing since the run (size 13 at the run)"; },
       EXIT_DIFFERS, 5},  // and the metro total and the three reports' figures
      {"a payment file missing at the run and present after it",
       [] { Write_Text("paymentData_7005.txt", "10,0,0,1050,D\n"); },
       [] {
         return "paymentData_7005.txt: present since the run (missing at the run, size 14 now)";
       },
       EXIT_DIFFERS, 5,  // and the metro total with its last tag, and the three reports
       [] { fs::remove("paymentData_7005.txt"); }},
      {"a report that lists no payment file",
       [] {
         Write_Text(REPORT_JSON_FILE, R"({"format": 1, "status": "settled", "run": {"version": "1",
           "started": "s", "finished": "f", "go_ahead_poll": 1}, "files": []})");
       },
       [] {
         return std::string("fare-settle: cannot verify: ") + REPORT_JSON_FILE +
                ": lists no paymentData_5001.txt; not a settlement report";
       },
       1, 0},
      // The bus total, 879, edited in each report alone: each is checked against the settlement.
      {"the bus total edited in the text report",
       [] { Edit_File(REPORT_FILE, "bus total Won: 879", "bus total Won: 878"); },
       [] {
         return "Settlement_Report.txt: differs at line 82: holds \"bus total Won: 878\", the "
                "payment files settle to \"bus total Won: 879\"";
       },
       EXIT_DIFFERS, 1},
      {"the bus total edited in the JSON report",
       [] {
         Edit_File(REPORT_JSON_FILE, "\"credited_bus_won\": 879", "\"credited_bus_won\": 878");
       },
       [] { return "Settlement_Report.json: differs at line 113: holds \""; }, EXIT_DIFFERS, 1},
      {"the bus total edited in the page",
       [] { Edit_File(REPORT_HTML_FILE, "id=\"bus-total\">879<", "id=\"bus-total\">870<"); },
       [] { return "Settlement_Report.html: differs at line 47: holds \""; }, EXIT_DIFFERS, 1},
      // Read strictly: a size that is not an integer, or one beyond the 64-bit range.
      {"a fractional size in the JSON report",
       [] { Edit_File(REPORT_JSON_FILE, "\"size\": 25,", "\"size\": 25.0,"); },
       [] {
         return std::string("fare-settle: cannot verify: ") + REPORT_JSON_FILE +
                ": not a settlement report: files[0].size: 25.0 is not an integer in the signed "
                "64-bit range";
       },
       1, 0},
      {"a size of 2^70 in the JSON report",
       [] { Edit_File(REPORT_JSON_FILE, "\"size\": 25,", "\"size\": 1180591620717411303424,"); },
       [] {
         return std::string("fare-settle: cannot verify: ") + REPORT_JSON_FILE +
                ": not a settlement report: files[0].size: ";
       },
       1, 0},
      {"no report", [] { fs::remove(REPORT_JSON_FILE); },
       [] {
         return std::string("fare-settle: cannot verify: ") + REPORT_JSON_FILE +
                ": missing; there is no report of a settled run";
       },
       1, 0},
  };
  for (const Tampering& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_Dir batch;
    Write_Batch();
    c.before_run();
    Settle_Batch();
    c.change();
    const auto before = Directory_State(batch.Path());
    Run_Result verified = Verify(batch.Path());
    EXPECT_EQ(verified.exit_status, c.status) << verified.out << verified.err;
    const std::string line = c.line();
    if (c.status == 1) {
      EXPECT_EQ(verified.err.rfind(line, 0), 0u) << verified.err;
      EXPECT_EQ(verified.out, "");
    } else {
      EXPECT_NE(("\n" + verified.out).find("\n" + line), std::string::npos) << verified.out;
      EXPECT_EQ(Lines_Of(verified.out).back(),
                "NOT verified: " + std::to_string(c.differences) +
                    " differences (the report's own digests were trusted)")
          << verified.out;
    }
    EXPECT_EQ(Directory_State(batch.Path()), before);
  }
}

// A run that fails after its wait leaves a failure report: there is nothing settled to verify.
TEST(VerifyE2e, ReportOfAFailedRunCannotBeVerified) {
  Temp_Dir batch;
  Write_Batch();
  fs::create_directory("trans_history.txt");  // extraction cannot write it: the run fails
  Run_Result run = Run_Settle(batch.Path());
  ASSERT_EQ(run.exit_status, 1);
  ASSERT_EQ(Read_Text("Settlement_Report.txt").rfind("status: failed", 0), 0u);
  Write_Text("enable.txt", "1");
  const auto before = Directory_State(batch.Path());
  Run_Result verified = Verify(batch.Path());
  EXPECT_EQ(verified.exit_status, 1);
  EXPECT_EQ(verified.out, "");
  EXPECT_EQ(verified.err.rfind("fare-settle: cannot verify: Settlement_Report.txt: the report of a "
                               "failed run (status: failed: ",
                               0),
            0u)
      << verified.err;
  EXPECT_EQ(Directory_State(batch.Path()), before);
}

TEST(VerifyE2e, CopyElsewhereVerifies) {
  Temp_Dir batch;
  Write_Batch();
  Settle_Batch();
  Temp_Dir other;
  fs::copy(batch.Path(), other.Path() + "/copy", fs::copy_options::recursive);
  Run_Result verified = Verify(other.Path() + "/copy");
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  EXPECT_EQ(Lines_Of(verified.out).back(), "verified (the report's own digests were trusted)");
  // The directory named is the one the report names: where the batch was settled.
  ASSERT_GE(Lines_Of(verified.out).size(), 2u);
  EXPECT_EQ(Lines_Of(verified.out)[1], "batch directory: " + batch.Path());
}

// The directory the report names stays on its line, a control character in it shown as \xHH.
TEST(VerifyE2e, ADirectoryWithALineFeedIsNamedOnOneLine) {
  Temp_Dir dir;
  const std::string batch = dir.Path() + "/a\nb";
  fs::create_directory(batch);
  fs::current_path(batch);
  Write_Batch();
  Settle_Batch();
  Run_Result verified = Verify(batch);
  ASSERT_GE(Lines_Of(verified.out).size(), 2u) << verified.out << verified.err;
  EXPECT_EQ(Lines_Of(verified.out)[1], "batch directory: " + dir.Path() + "/a\\x0Ab");
  fs::current_path(dir.Path());
}

// Root may write anywhere: there the verification runs as nobody, when setpriv can make it so,
// from a copy of the program in a directory of its own, since nobody may be unable to enter the
// build's (a clone under /root, say).
TEST(VerifyE2e, ReadOnlyDirectoryVerifies) {
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv";
  const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
  Temp_Dir program_dir;
  const std::string program = program_dir.Path() + "/fare-settle";
  if (root) {
    fs::copy_file(FARE_SETTLE_EXE, program);
    ASSERT_EQ(chmod(program_dir.Path().c_str(), 0755), 0);
    std::vector<std::string> check = as_nobody;
    check.insert(check.end(), {"/usr/bin/test", "-x", program});
    if (Run_Program("/usr/bin/setpriv", check, "/").exit_status != 0) {
      GTEST_SKIP() << "root, and nobody cannot reach " << program_dir.Path();
    }
  }
  Temp_Dir batch;
  Write_Batch();
  Settle_Batch();
  ASSERT_EQ(chmod(batch.Path().c_str(), 0555), 0);
  const auto before = Directory_State(batch.Path());
  std::vector<std::string> args = {"-C", batch.Path(), "--verify"};
  Run_Result verified;
  if (root) {
    args.insert(args.begin(), program);
    args.insert(args.begin(), as_nobody.begin(), as_nobody.end());
    verified = Run_Program("/usr/bin/setpriv", args, "/");
  } else {
    ASSERT_NE(access(batch.Path().c_str(), W_OK), 0) << "the directory is still writable";
    verified = Run_Program(FARE_SETTLE_EXE, args, "/");
  }
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  EXPECT_EQ(Lines_Of(verified.out).back(), "verified (the report's own digests were trusted)");
  EXPECT_EQ(Directory_State(batch.Path()), before);
}

TEST(VerifyE2e, HeldRunLockGivesStatus3AtOnce) {
  Temp_Dir batch;
  Write_Batch();
  Settle_Batch();
  Write_Text("enable.txt", "0");  // the run below waits for a go-ahead that never comes
  Child_Process run(FARE_SETTLE_EXE, {}, batch.Path(), Real_Sleep());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (run.Output_So_Far() != "wait\n" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(run.Output_So_Far(), "wait\n");  // it holds the lock from before "wait"
  const auto before = Directory_State(batch.Path());
  Run_Result verified = Verify(batch.Path());
  EXPECT_EQ(verified.exit_status, 3);
  EXPECT_EQ(verified.out, "");
  EXPECT_EQ(verified.err, "fare-settle: a run (process " + std::to_string(run.Pid()) +
                              ") is settling this directory; cannot verify now\n");
  EXPECT_EQ(Directory_State(batch.Path()), before);
  EXPECT_TRUE(run.Running());
}

}  // namespace
