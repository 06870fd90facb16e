// Missing, unreadable and unwritable files, run through the real executable: an unreadable input
// is reported and counts as empty; a lost transfer file or total file ends the run with status 1,
// the flag not set to 0, no result block and no total file that claims a result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "Test_Support.h"
#include "intake/History_Files.h"
#include "platform/Disk.h"
#include "support/Child_Program.h"
#include "support/In_Process_Batch.h"
#include "support/Result_Files.h"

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
  EXPECT_FALSE(Claims_Result("Total_Bus_Data.txt"));
  EXPECT_FALSE(Claims_Result("Total_Metro_Data.txt"));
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

TEST(IoFault, UnreadablePaymentFileIsReportedAndCountsAsEmpty) {
  Settled expected = Reference(0);
  Temp_Dir dir;
  Write_Batch(0);
  fs::create_directory(PAYMENT_FILES[0]);  // opens, but every read fails
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "fare-settle: paymentData_5001.txt: read failed after line 0: Is a directory; read as "
            "empty\n");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

// A file standing in the way of one output, and what the run must say about it.
struct Blocked_Output_Case {
  const char* name;
  const char* file;
  bool full_disk;  // a link to /dev/full; otherwise a directory of that name
  const char* diagnostic;
};

// Shows a case by its name in test listings and failure messages.
void PrintTo(const Blocked_Output_Case& c, std::ostream* os) { *os << c.name; }

class BlockedOutput : public testing::TestWithParam<Blocked_Output_Case> {};

TEST_P(BlockedOutput, EndsTheRunWithoutAResult) {
  const Blocked_Output_Case& c = GetParam();
  Temp_Dir dir;
  Write_Batch();
  if (c.full_disk) {
    fs::create_symlink("/dev/full", c.file);
  } else {
    fs::create_directory(c.file);
  }
  Run_Result run = Run_Settle(dir.Path());
  Expect_No_Result(run);
  EXPECT_EQ(run.err, std::string("fare-settle: ") + c.diagnostic + "\n");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
  if (std::string(c.file) != "Total_Bus_Data.txt" &&
      std::string(c.file) != "Total_Metro_Data.txt") {
    // The transfer records were lost before any total was computed: no total file at all.
    EXPECT_FALSE(File_Exists("Total_Bus_Data.txt"));
    EXPECT_FALSE(File_Exists("Total_Metro_Data.txt"));
  }
  EXPECT_EQ(c.full_disk ? fs::is_symlink(c.file) : fs::is_directory(c.file), true);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlockedOutput,
    testing::Values(
        Blocked_Output_Case{"TransferFileCannotBeCreated", "trans_history.txt", false,
                            "trans_history.txt: cannot be created: Is a directory; no result is "
                            "written"},
        Blocked_Output_Case{"TransferFileOnAFullDisk", "trans_history.txt", true,
                            "trans_history.txt: write failed: No space left on device; no result "
                            "is written"},
        Blocked_Output_Case{"BusTotalCannotBeCreated", "Total_Bus_Data.txt", false,
                            "Total_Bus_Data.txt: cannot be created: Is a directory; no result is "
                            "written"},
        Blocked_Output_Case{"MetroTotalCannotBeCreated", "Total_Metro_Data.txt", false,
                            "Total_Metro_Data.txt: cannot be created: Is a directory; no result "
                            "is written"},
        Blocked_Output_Case{"BusTotalOnAFullDisk", "Total_Bus_Data.txt", true,
                            "Total_Bus_Data.txt: write failed: No space left on device; no result "
                            "is written"},
        Blocked_Output_Case{"MetroTotalOnAFullDisk", "Total_Metro_Data.txt", true,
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

// Starts fare-settle in the current directory, whose flag is a FIFO, and returns once its first
// poll has opened the flag; *writer is then the FIFO's write end.
pid_t Start_At_First_Poll(int* writer) {
  EXPECT_EQ(mkfifo("enable.txt", 0644), 0);
  pid_t pid = Start_Program(FARE_SETTLE_EXE, {}, fs::current_path().string());
  *writer = Open_Fifo_When_Read("enable.txt", pid);
  EXPECT_GE(*writer, 0) << "fare-settle ended before its first poll";
  return pid;
}

TEST(IoFault, APollThatReadsNoValueIsNotReadyAndSaysNothing) {
  Settled expected = Reference();
  Temp_Dir dir;
  Write_Batch();
  int writer = -1;
  pid_t pid = Start_At_First_Poll(&writer);
  Child_Reaper reaper{pid};
  // While the first poll waits for the flag's content, put a go-ahead in its place for the next
  // poll; then end the first poll with no content at all.
  Write_Text("enable.next", "1");
  fs::rename("enable.next", "enable.txt");
  close(writer);
  Run_Result run = Wait_Program(pid, dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFault, FlagThatCannotBeWrittenAfterTheWaitIsReportedAndTheBatchGoesOn) {
  Settled expected = Reference();
  Temp_Dir dir;
  Write_Batch(0);
  ASSERT_EQ(mkfifo(PAYMENT_FILES[0], 0644), 0);
  int writer = -1;
  pid_t pid = Start_At_First_Poll(&writer);
  Child_Reaper reaper{pid};
  // The poll reads the go-ahead; before it ends, the flag's name becomes a directory.
  ASSERT_EQ(write(writer, "1", 1), 1);
  fs::remove("enable.txt");
  fs::create_directory("enable.txt");
  close(writer);
  // Loading has begun once the bus file is opened: the flag can be written again.
  int bus = Open_Fifo_When_Read(PAYMENT_FILES[0], pid);
  ASSERT_GE(bus, 0) << "fare-settle ended before loading";
  fs::remove("enable.txt");
  std::string text = BATCH[0];
  ASSERT_EQ(write(bus, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(bus);
  Run_Result run = Wait_Program(pid, dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "fare-settle: enable.txt: cannot be created: Is a directory\n");
  EXPECT_EQ(Settled_Here(run.out), expected);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFault, FinalFlagWriteFailureEndsTheRunWithoutAResult) {
  Temp_Dir dir;
  Write_Batch(5);
  ASSERT_EQ(mkfifo(PAYMENT_FILES[5], 0644), 0);
  Write_Text("enable.txt", "1");
  pid_t pid = Start_Program(FARE_SETTLE_EXE, {}, dir.Path());
  Child_Reaper reaper{pid};
  // The last payment file is read after the flag was set to 1; then the flag becomes a directory.
  int last = Open_Fifo_When_Read(PAYMENT_FILES[5], pid);
  ASSERT_GE(last, 0) << "fare-settle ended before loading";
  ASSERT_EQ(Read_Text("enable.txt"), "1");
  fs::remove("enable.txt");
  fs::create_directory("enable.txt");
  std::string text = BATCH[5];
  ASSERT_EQ(write(last, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(last);
  Run_Result run = Wait_Program(pid, dir.Path());
  Expect_No_Result(run);
  EXPECT_EQ(run.err, "fare-settle: enable.txt: cannot be created: Is a directory\n");
  EXPECT_TRUE(fs::is_directory("enable.txt"));
}

TEST(IoFault, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
  // 32 MiB of address space settles a small batch, but cannot hold two million records.
  constexpr long long LIMIT = 32ll << 20;
  {
    Temp_Dir small;
    Write_Batch();
    Write_Text("enable.txt", "1");
    Run_Result run =
        Wait_Program(Start_Program(FARE_SETTLE_EXE, {}, small.Path(), LIMIT), small.Path());
    ASSERT_EQ(run.exit_status, 0) << "the limit is too small for any batch: " << run.err;
  }
  Temp_Dir dir;
  Run_Result gen = Run_Program(FARE_GEN_EXE, {dir.Path(), "--records", "2000000"}, dir.Path());
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  Write_Text("enable.txt", "1");
  Run_Result run = Wait_Program(Start_Program(FARE_SETTLE_EXE, {}, dir.Path(), LIMIT), dir.Path());
  Expect_No_Result(run);
  EXPECT_EQ(run.err, "fare-settle: out of memory; no result is written\n");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

}  // namespace
