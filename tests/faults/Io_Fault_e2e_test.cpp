// SPDX-License-Identifier: Apache-2.0
// Missing, unreadable and unwritable files, run through the real executable: a missing payment
// file is reported and counts as empty; one that exists but cannot be read, a lost transfer file
// or total file, and a flag that cannot be set to 0 end the run with status 1, the flag not set to
// 0, no result block and no total file that claims a result. Read and write errors that a
// directory cannot stage are injected by the fault shims.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "support/Child_Process.h"
#include "support/Fault_Shims.h"
#include "support/File_Watch.h"
#include "support/In_Process_Batch.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// The typical batch: card A is a transfer card, so "trans_history.txt" gets two lines.
const char* const BATCH[PAYMENT_FILE_COUNT] = {
    "1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
    "4,0,0,1050,C\n", "5,0,0,1050,D\n",
    "6,0,0,1050,E\n", "7,0,0,1050,F\n",
};

// Writes the batch, leaving out payment file `skipped` (if any).
void Write_Batch(int skipped = -1) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (i != skipped) Write_Text(PAYMENT_FILES[i], BATCH[i]);
  }
}

struct Settled {
  std::string out, bus, metro;
  bool operator==(const Settled&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Settled& s) {
  return os << "out=\"" << s.out << "\" bus=\"" << s.bus << "\" metro=\"" << s.metro << "\"";
}

Settled Settled_Here(const std::string& out) {
  return {out, Read_Text("Total_Bus_Data.txt"), Read_Text("Total_Metro_Data.txt")};
}

// Settles the batch in-process with payment file `emptied` (if any) empty: the reference.
Settled Reference(int emptied = -1) {
  Temp_Dir dir;
  Write_Batch();
  if (emptied >= 0) Write_Text(PAYMENT_FILES[emptied], "");
  Write_Text("enable.txt", "1");
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  EXPECT_FALSE(run.failed) << run.failure;
  return Settled_Here(run.out);
}

// Checks what a run that lost a result leaves behind.
void Expect_No_Result(const Run_Result& run) {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "wait\n");
  Expect_Results(NO_CLAIM, NO_CLAIM);
}

TEST(IoFault, MissingPaymentFileIsReportedAndCountsAsEmpty) {
  Settled expected = Reference(3);
  Temp_Dir dir;
  Write_Batch(3);
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "fare-settle: paymentData_7003.txt: cannot be opened: No such file or directory; read "
            "as empty\n");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

// A payment file that exists but cannot be read whole, and what the run must say about it.
struct Unreadable_Case {
  const char* name;
  int file;          // index into PAYMENT_FILES
  long long after;   // a read error after this many bytes; -1: a directory in its place
  std::string text;  // the file's content
  const char* diagnostic;
};

void PrintTo(const Unreadable_Case& c, std::ostream* os) { *os << c.name; }

// A bus file of many lines, longer than one read of the loader's buffer.
std::string Long_Bus_File() {
  std::string text;
  for (int i = 1; i <= 120000; ++i)
    text += std::to_string(i) + ",1,0,1050,C" + std::to_string(i % 997) + "\n";
  return text;
}

// Returns the number of whole lines in the first n bytes of text.
long long Lines_In(const std::string& text, long long n) {
  long long lines = 0;
  for (long long i = 0; i < n; ++i) lines += text[static_cast<size_t>(i)] == '\n';
  return lines;
}

class UnreadablePaymentFile : public testing::TestWithParam<Unreadable_Case> {};

TEST_P(UnreadablePaymentFile, EndsTheRunWithoutAResult) {
  const Unreadable_Case& c = GetParam();
  Temp_Dir dir;
  Write_Batch(c.file);
  Run_Result run;
  if (c.after < 0) {
    fs::create_directory(PAYMENT_FILES[c.file]);
    run = Run_Settle(dir.Path());
  } else {
    Write_Text(PAYMENT_FILES[c.file], c.text);
    run = Run_Settle_With_Fault(dir.Path(), {"READ", PAYMENT_FILES[c.file], c.after});
  }
  Expect_No_Result(run);
  EXPECT_EQ(run.err, std::string("fare-settle: ") + c.diagnostic + "; no result is written\n");
  EXPECT_NE(Read_Text("enable.txt"), "0");
}

const std::string LONG_BUS = Long_Bus_File();
const long long LONG_BUS_FAIL_AT = (3ll << 20) / 2 + 7;  // within the second read, mid-line
const std::string LONG_BUS_DIAGNOSTIC = "paymentData_5001.txt: read failed after line " +
                                        std::to_string(Lines_In(LONG_BUS, LONG_BUS_FAIL_AT)) +
                                        ": Input/output error";

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadablePaymentFile,
    testing::Values(
        Unreadable_Case{"DirectoryInPlaceOfTheBusFile", 0, -1, "",
                        "paymentData_5001.txt: cannot be opened: not a regular file"},
        Unreadable_Case{"ReadErrorAtTheStart", 2, 0, BATCH[2],
                        "paymentData_7002.txt: read failed after line 0: Input/output error"},
        Unreadable_Case{"ReadErrorAfterTheFirstLine", 1, 12, BATCH[1],
                        "paymentData_7001.txt: read failed after line 1: Input/output error"},
        Unreadable_Case{"ReadErrorPartWayThroughALongBusFile", 0, LONG_BUS_FAIL_AT, LONG_BUS,
                        LONG_BUS_DIAGNOSTIC.c_str()}),
    [](const testing::TestParamInfo<Unreadable_Case>& param) {
      return std::string(param.param.name);
    });

// What stands in the way of one output, and what the run must say about it.
enum Obstacle { DIRECTORY, DEVICE, FULL_DISK };

struct Blocked_Output_Case {
  const char* name;
  const char* file;
  Obstacle obstacle;  // a directory of that name, a link to /dev/full, or a write that fails
  const char* diagnostic;
};

// Shows a case by its name in test listings and failure messages.
void PrintTo(const Blocked_Output_Case& c, std::ostream* os) { *os << c.name; }

class BlockedOutput : public testing::TestWithParam<Blocked_Output_Case> {};

TEST_P(BlockedOutput, EndsTheRunWithoutAResult) {
  const Blocked_Output_Case& c = GetParam();
  Temp_Dir dir;
  Write_Batch();
  if (c.obstacle == DEVICE) fs::create_symlink("/dev/full", c.file);
  if (c.obstacle == DIRECTORY) fs::create_directory(c.file);
  Run_Result run = c.obstacle == FULL_DISK ? Run_Settle_With_Fault(dir.Path(), {"WRITE", c.file, 0})
                                           : Run_Settle(dir.Path());
  Expect_No_Result(run);
  EXPECT_EQ(run.err, std::string("fare-settle: ") + c.diagnostic + "\n");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
  if (std::string(c.file) != "Total_Bus_Data.txt" &&
      std::string(c.file) != "Total_Metro_Data.txt") {
    // The transfer records were lost before any total was computed: no total file at all.
    Expect_Results(NO_FILE, NO_FILE);
  }
  if (c.obstacle == DEVICE) {
    // Never written through; a result file's link is removed by the withdrawal.
    EXPECT_EQ(fs::is_symlink(c.file), std::string(c.file) == "trans_history.txt");
  } else if (c.obstacle == DIRECTORY) {
    EXPECT_TRUE(fs::is_directory(c.file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlockedOutput,
    testing::Values(
        Blocked_Output_Case{"TransferFileCannotBeCreated", "trans_history.txt", DIRECTORY,
                            "trans_history.txt: cannot be created: Is a directory; no result is "
                            "written"},
        Blocked_Output_Case{"TransferFileIsALinkToADevice", "trans_history.txt", DEVICE,
                            "trans_history.txt: cannot be created: is a symbolic link; not "
                            "written through; no result is written"},
        Blocked_Output_Case{"TransferFileOnAFullDisk", "trans_history.txt", FULL_DISK,
                            "trans_history.txt: write failed: No space left on device; no result "
                            "is written"},
        Blocked_Output_Case{"BusTotalCannotBeCreated", "Total_Bus_Data.txt", DIRECTORY,
                            "Total_Bus_Data.txt: cannot be created: Is a directory; no result is "
                            "written"},
        Blocked_Output_Case{"MetroTotalCannotBeCreated", "Total_Metro_Data.txt", DIRECTORY,
                            "Total_Metro_Data.txt: cannot be created: Is a directory; no result "
                            "is written"},
        Blocked_Output_Case{"BusTotalIsALinkToADevice", "Total_Bus_Data.txt", DEVICE,
                            "Total_Bus_Data.txt: cannot be created: is a symbolic link; not "
                            "written through; no result is written"},
        Blocked_Output_Case{"BusTotalOnAFullDisk", "Total_Bus_Data.txt", FULL_DISK,
                            "Total_Bus_Data.txt: write failed: No space left on device; no result "
                            "is written"},
        Blocked_Output_Case{"MetroTotalOnAFullDisk", "Total_Metro_Data.txt", FULL_DISK,
                            "Total_Metro_Data.txt: write failed: No space left on device; no "
                            "result is written"}),
    [](const testing::TestParamInfo<Blocked_Output_Case>& param) {
      return std::string(param.param.name);
    });

TEST(IoFault, MetroTotalFailureWithdrawsTheBusTotalAlreadyWritten) {
  Temp_Dir dir;
  Write_Batch();
  Write_Text("Total_Bus_Data.txt", "99,1,123456");  // an earlier run's result
  fs::create_symlink("/dev/full", "Total_Metro_Data.txt");
  Run_Result run = Run_Settle(dir.Path());
  Expect_No_Result(run);
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "");
}

TEST(IoFault, APollThatReadsNoValueIsNotReadyAndSaysNothing) {
  Settled expected = Reference();
  Temp_Dir dir;
  Write_Batch();
  Write_Text("enable.txt", "");
  File_Watch flag(dir.Path(), "enable.txt");
  Child_Process settle(FARE_SETTLE_EXE, {}, dir.Path(), Real_Sleep());
  // Once the first poll has read the empty flag, put the go-ahead in its place for the next one.
  ASSERT_TRUE(flag.Wait_Read_Closes(
      1, [&] { return settle.Running(); }, 30))
      << "fare-settle ended before its first poll";
  Write_Text("enable.next", "1");
  fs::rename("enable.next", "enable.txt");
  Run_Result run = settle.Wait(30);
  EXPECT_EQ(run.exit_status, 0);
  // The run says where it waits; the poll that read nothing says nothing more.
  EXPECT_EQ(run.err,
            "fare-settle: waiting up to 180 s for the go-ahead in " + dir.Path() + "/enable.txt\n");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFault, FlagThatCannotBeWrittenAfterTheWaitIsReportedAndTheBatchGoesOn) {
  Settled expected = Reference();
  Temp_Dir dir;
  Write_Batch();
  // The first write of the flag, the 1 after the wait, fails; the final 0 is written.
  Run_Result run = Run_Settle_With_Fault(dir.Path(), {"WRITE", "enable.txt", 0});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "fare-settle: enable.txt: write failed: No space left on device\n");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFault, FinalFlagWriteFailureEndsTheRunWithoutAResult) {
  Temp_Dir dir;
  Write_Batch();
  // The 1 after the wait is written; the write of the final 0 fails.
  Run_Result run = Run_Settle_With_Fault(dir.Path(), {"WRITE", "enable.txt", 1});
  Expect_No_Result(run);
  EXPECT_EQ(run.err, "fare-settle: enable.txt: write failed: No space left on device\n");
  EXPECT_EQ(Read_Text("enable.txt"), "");  // emptied by the open; the 0 never arrived
}

TEST(IoFault, RunningOutOfMemoryIsReported) {
  if (Under_Address_Sanitizer()) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  }
  if (Under_Thread_Sanitizer()) {
    GTEST_SKIP() << "ThreadSanitizer maps its shadow memory beyond any small address-space limit";
  }
  // 32 MiB of address space settles a small batch, but cannot hold two million records.
  Child_Options limited;
  limited.address_space_bytes = 32ll << 20;
  {
    Temp_Dir small;
    Write_Batch();
    Write_Text("enable.txt", "1");
    Run_Result run = Run_Program(FARE_SETTLE_EXE, {}, small.Path(), limited);
    ASSERT_EQ(run.exit_status, 0) << "the limit is too small for any batch: " << run.err;
  }
  Temp_Dir dir;
  Run_Result gen = Run_Program(FARE_GEN_EXE, {dir.Path(), "--records", "2000000"}, dir.Path());
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {}, dir.Path(), limited);
  Expect_No_Result(run);
  EXPECT_EQ(run.err, "fare-settle: out of memory; no result is written\n");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

}  // namespace
