// SPDX-License-Identifier: Apache-2.0
// Fails each disk call of a whole batch in turn, from the first to the last of a clean run, and
// checks that the run either gives exactly the clean outputs, or says what went wrong and, when
// the failure touches a result, empties the totals and leaves a failure report, from a directory
// that holds an earlier run's outputs.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Faulty_Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Test_Support.h"

namespace {

// A small batch with two transfer cards (A and C), ordinary fares, an empty file and a last line
// without its line feed.
const char* const BATCH[PAYMENT_FILE_COUNT] = {
    "1,1,0,1050,A\n4,1,0,500,C\n8,1,0,1050,F\n",
    "2,0,0,250,A\n3,0,0,1050,B\n",
    "5,0,0,1050,D\n",
    "6,0,0,1050,C\n",
    "",
    "7,0,0,1050,E",
};

// Writes the batch with the go-ahead in the flag, beside the outputs an earlier run left, which a
// run must replace or withdraw.
void Write_Batch() {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], BATCH[i]);
  Write_Text("enable.txt", "1");
  Write_Text("Total_Bus_Data.txt", "8,1,99999");
  Write_Text("Total_Metro_Data.txt", "7,0,99999");
  Write_Text("Settlement_Report.txt", "Settlement report\n\nbus total Won: 99999\n");
  Write_Text(TRANS_HISTORY_FILE, "9,1,0,1050,Z\n9,1,0,1050,Z\n9,1,0,1050,Z\n");
}

// What a run leaves for its readers: the console, the operators, the terminal.
struct Outputs {
  std::string out, bus, metro, transfers, flag;
  bool operator==(const Outputs&) const = default;
};

Outputs Outputs_Of(const Batch_Outcome& run) {
  return {run.out, Read_Text("Total_Bus_Data.txt"), Read_Text("Total_Metro_Data.txt"),
          Read_Text(TRANS_HISTORY_FILE), Read_Text("enable.txt")};
}

std::ostream& operator<<(std::ostream& os, const Outputs& o) {
  return os << "out=\"" << o.out << "\" bus=\"" << o.bus << "\" metro=\"" << o.metro << "\" flag=\""
            << o.flag << "\"";
}

// Returns the index of the payment file at path, or -1.
int Payment_File_Index(const std::string& path) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (path == PAYMENT_FILES[i]) return i;
  }
  return -1;
}

// Returns the system error to inject into a call of kind op.
int Error_For(Disk_Op op) {
  switch (op) {
    case OP_OPEN_READ:
    case OP_OPEN_WRITE:
      return EACCES;
    case OP_WRITE:
    case OP_CLOSE:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Returns how a failed write of an output file is described.
std::string What_Failed(Disk_Op op) {
  switch (op) {
    case OP_OPEN_WRITE:
    case OP_STAT:
      return "cannot be created";
    case OP_CUT:
      return "cutting to length failed";
    case OP_WRITE:
      return "write failed";
    case OP_SYNC:
      return "sync failed";
    default:
      return "close failed";
  }
}

struct Reference {
  std::vector<Disk_Call> calls;
  Outputs clean;
  size_t first_payment_call = 0;  // calls before it belong to the wait
};

Reference Reference_Runs() {
  Reference ref;
  {
    Temp_Dir dir;
    Write_Batch();
    Faulty_Disk disk;
    Batch_Outcome run = Run_Batch_In_Process(&disk);
    EXPECT_FALSE(run.failed) << run.failure;
    EXPECT_EQ(run.err, "");
    ref.calls = disk.Calls();
    ref.clean = Outputs_Of(run);
  }
  while (ref.first_payment_call < ref.calls.size() &&
         Payment_File_Index(ref.calls[ref.first_payment_call].path) < 0) {
    ++ref.first_payment_call;
  }
  return ref;
}

TEST(NthCallFailure, TheCleanRunReachesEveryKindOfCall) {
  Reference ref = Reference_Runs();
  EXPECT_EQ(ref.clean.bus.substr(0, 4), "8,1,");
  EXPECT_NE(ref.clean.transfers, "");
  EXPECT_EQ(ref.clean.flag, "0");
  for (Disk_Op op :
       {OP_OPEN_READ, OP_READ, OP_OPEN_WRITE, OP_WRITE, OP_SYNC, OP_CLOSE, OP_STAT, OP_CUT}) {
    bool seen = false;
    for (const Disk_Call& call : ref.calls) seen = seen || call.op == op;
    EXPECT_TRUE(seen) << Op_Name(op);
  }
}

// Every call of a clean run fails in turn (opens, reads, stats, writes, cuts, syncs, closes),
// starting each time from a directory that holds an earlier run's outputs.
TEST(NthCallFailure, EveryFailedCallIsReportedAndNeverGivesADifferentResult) {
  Reference ref = Reference_Runs();
  ASSERT_GT(ref.calls.size(), 30u);
  for (size_t n = 1; n <= ref.calls.size(); ++n) {
    const Disk_Call& expected = ref.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + Op_Name(expected.op) + " " + expected.path);
    Temp_Dir dir;
    Write_Batch();
    Faulty_Disk disk(static_cast<long>(n), Error_For(expected.op));
    Batch_Outcome run = Run_Batch_In_Process(&disk);
    Outputs got = Outputs_Of(run);
    ASSERT_GE(disk.Calls().size(), n);
    const Disk_Call& call = disk.Calls()[n - 1];
    ASSERT_TRUE(call.failed);
    ASSERT_EQ(call.op, expected.op);
    ASSERT_EQ(call.path, expected.path);
    std::string reason = disk.Reason();

    // Whatever failed: a run that says nothing gave exactly the clean result.
    if (!run.failed && run.err.empty()) {
      EXPECT_EQ(got, ref.clean);
    }

    // A stat is the check of the open just before it.
    Disk_Op side = call.op == OP_STAT ? ref.calls[n - 2].op : call.op;
    bool is_read = side == OP_OPEN_READ || side == OP_READ;
    if (call.path == "enable.txt" && is_read) {
      // A poll that cannot read the flag is not ready; the next poll sees the go-ahead. The run
      // says only that it waits.
      EXPECT_FALSE(run.failed) << run.failure;
      EXPECT_EQ(run.err, "fare-settle: waiting up to 180 s for the go-ahead in " +
                             std::filesystem::current_path().string() + "/enable.txt\n");
      EXPECT_EQ(got, ref.clean);
    } else if (call.path == "Settlement_Report.json" && is_read) {
      // The earlier report, read to tell a repeated batch, only warns: the batch settles.
      EXPECT_FALSE(run.failed) << run.failure;
      EXPECT_NE(run.err.find("; the payment files were not compared with its own\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(got, ref.clean);
    } else if (call.path == "enable.txt" && n <= ref.first_payment_call) {
      // The flag write after the wait is reported; the batch goes on.
      EXPECT_FALSE(run.failed) << run.failure;
      EXPECT_EQ(run.err, "fare-settle: enable.txt: " + What_Failed(call.op) + ": " + reason + "\n");
      EXPECT_EQ(got, ref.clean);
    } else {
      // Anything else loses a result, a payment file that exists but cannot be read included: the
      // run fails, says where and why, and claims nothing.
      EXPECT_TRUE(run.failed);
      EXPECT_NE(run.failure.find(call.path), std::string::npos) << run.failure;
      EXPECT_NE(run.failure.find(reason), std::string::npos) << run.failure;
      EXPECT_EQ(run.out, "wait\n");
      // A failed close of the final flag write may leave its byte in place; nothing else may.
      if (!(call.path == "enable.txt" && call.op == OP_CLOSE)) {
        EXPECT_NE(got.flag, "0");
      }
      // Neither today's totals nor the earlier run's remain, and the report says it failed.
      EXPECT_EQ(got.bus, "");
      EXPECT_EQ(got.metro, "");
      std::string report = Read_Text("Settlement_Report.txt");
      EXPECT_EQ(report.rfind("status: failed: " + run.failure + "\n", 0), 0u) << report;
    }
  }
}

}  // namespace
