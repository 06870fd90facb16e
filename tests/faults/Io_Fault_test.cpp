// SPDX-License-Identifier: Apache-2.0
// I/O faults that a real directory cannot stage on demand, run in-process: a flag missing or
// unreadable for the whole wait, a flag that is a FIFO when it is set after the wait, a transfer
// file that cannot be read back, the archive entry's syncs before the flag's 0 and a failed sync,
// mode or rename of it. (The order of the results' syncs is Durable_Order_test's.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "batch/Batch_Files.h"
#include "control/Initiation_control.h"
#include "outputs/Archive.h"
#include "platform/Disk.h"
#include "support/Faulty_Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

void Write_Batch() {
  const char* const batch[PAYMENT_FILE_COUNT] = {
      "1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
      "4,0,0,1050,C\n", "5,0,0,1050,D\n",
      "6,0,0,1050,E\n", "7,0,0,1050,F\n",
  };
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], batch[i]);
}

// Returns the disk calls of a clean run of the batch.
std::vector<Disk_Call> Clean_Calls() {
  Temp_Dir dir;
  Write_Batch();
  Write_Text("enable.txt", "1");
  Faulty_Disk disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  EXPECT_FALSE(run.failed) << run.failure;
  return disk.Calls();
}

// The two lines of a wait that never saw the go-ahead in dir's flag.
std::string Wait_Without_Go_Ahead(const std::string& dir) {
  const std::string flag = dir + "/enable.txt";
  return "fare-settle: waiting up to 180 s for the go-ahead in " + flag +
         "\nfare-settle: no go-ahead in " + flag + " after 180 polls; settling the batch anyway\n";
}

TEST(IoFaultInProcess, MissingFlagIsNotReadyAtEveryPollAndSaysOnlyThatItWaits) {
  Temp_Dir dir;
  Write_Batch();
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  EXPECT_FALSE(run.failed) << run.failure;
  EXPECT_EQ(Sleep_Calls(), POLL_LIMIT);
  EXPECT_EQ(run.err, Wait_Without_Go_Ahead(dir.Path()));
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFaultInProcess, UnreadableFlagIsNotReadyAndOnlyTheWritesAreReported) {
  Temp_Dir dir;
  Write_Batch();
  std::filesystem::create_directory("enable.txt");  // opens, but every read fails
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  EXPECT_EQ(Sleep_Calls(), POLL_LIMIT);
  // One line for the write after the wait, and one for the final write, which fails the run.
  EXPECT_EQ(run.err, Wait_Without_Go_Ahead(dir.Path()) +
                         "fare-settle: enable.txt: cannot be created: Is a directory\n"
                         "fare-settle: enable.txt: cannot be created: Is a directory\n");
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.failure, "enable.txt: cannot be created: Is a directory");
  EXPECT_EQ(run.out, "wait\n");
  Expect_Results(NO_CLAIM, NO_CLAIM);
}

// The real disk, except that the first write of the flag finds a FIFO in its place (nobody reads
// it), and that the FIFO is gone again once the first payment file is opened.
class Fifo_Flag_Disk : public Disk {
 public:
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    if (path == PAYMENT_FILES[0]) std::filesystem::remove("enable.txt");
    return Real_Disk()->Open_Read(path, err, missing);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == "enable.txt" && !swapped_) {
      swapped_ = true;
      std::filesystem::remove("enable.txt");
      EXPECT_EQ(mkfifo("enable.txt", 0644), 0);
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override {
    return Real_Disk()->Path_Identity(path, out, err);
  }

 private:
  bool swapped_ = false;
};

TEST(IoFaultInProcess, FlagThatIsNotARegularFileAfterTheWaitIsReportedAndTheBatchGoesOn) {
  Temp_Dir dir;
  Write_Batch();
  Write_Text("enable.txt", "1");
  Fifo_Flag_Disk disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  EXPECT_FALSE(run.failed) << run.failure;
  EXPECT_EQ(Sleep_Calls(), 1);
  EXPECT_EQ(run.err, "fare-settle: enable.txt: cannot be created: not a regular file\n");
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(IoFaultInProcess, TransferFileThatCannotBeReadBackEndsTheRunBeforeAnyTotal) {
  std::vector<Disk_Call> clean = Clean_Calls();
  long open = Call_Number(clean, OP_OPEN_READ, TRANS_HISTORY_FILE);
  long read = Call_Number(clean, OP_READ, TRANS_HISTORY_FILE);
  ASSERT_GT(open, 0);
  ASSERT_GT(read, 0);
  struct {
    long call;
    std::string failure;
  } cases[] = {
      {open,
       "trans_history.txt: cannot be opened: Input/output error; the transfer records are lost, "
       "no result is written"},
      {read,
       "trans_history.txt: read failed at byte 0: Input/output error; the transfer records "
       "are lost, no result is written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    Temp_Dir dir;
    Write_Batch();
    Write_Text("enable.txt", "1");
    Faulty_Disk disk(c.call, EIO);
    Batch_Outcome run = Run_Batch_In_Process(&disk);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(run.out, "wait\n");
    EXPECT_EQ(Read_Text("enable.txt"), "1");
    Expect_Results(NO_FILE, NO_FILE);
  }
}

// A run of the batch in a fresh directory that archives its day in ./root (mode 0700), on disk.
Batch_Outcome Archived_Run(Disk* disk) {
  Write_Batch();
  Write_Text("enable.txt", "1");
  std::filesystem::create_directory("root");
  std::filesystem::permissions("root", std::filesystem::perms::owner_all);
  std::string problem;
  EXPECT_TRUE(
      Ask_For_Archive((std::filesystem::current_path() / "root").string(), "2026-08-01", &problem))
      << problem;
  Batch_Outcome run = Run_Batch_In_Process(disk);
  Stop_Archiving();
  return run;
}

// Every copy in the archive's entry is written, synced and closed, then the entry is made
// read-only, synced, renamed into place, and the root synced, all before the flag's final 0.
TEST(IoFaultInProcess, TheArchiveEntryReachesStableStorageBeforeTheFlagSaysComplete) {
  Temp_Dir dir;
  Faulty_Disk disk;
  ASSERT_FALSE(Archived_Run(&disk).failed);
  const std::vector<Disk_Call>& calls = disk.Calls();
  size_t final_flag = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == OP_OPEN_WRITE && calls[i].path == "enable.txt") final_flag = i + 1;
  }
  const std::string root = (std::filesystem::current_path() / "root").string();
  const std::string partial = root + "/.2026-08-01.partial";
  long entry_sync = Call_Number(calls, OP_SYNC, partial);
  long rename = Call_Number(calls, OP_RENAME, partial);
  long root_sync = Call_Number(calls, OP_SYNC, root);
  EXPECT_GT(entry_sync, Call_Number(calls, OP_MODE, partial));
  EXPECT_GT(rename, entry_sync);
  EXPECT_GT(root_sync, rename);
  EXPECT_LT(root_sync, static_cast<long>(final_flag));
  for (const char* file : {"paymentData_5001.txt.zst", "Total_Bus_Data.txt",
                           "Settlement_Report.json", "Settlement_Report.html"}) {
    SCOPED_TRACE(file);
    const std::string path = partial + "/" + file;
    long sync = Call_Number(calls, OP_SYNC, path);
    long close = Call_Number(calls, OP_CLOSE, path);
    long mode = Call_Number(calls, OP_MODE, path);
    ASSERT_GT(sync, 0);
    EXPECT_GT(close, sync);
    EXPECT_GT(mode, close);
    EXPECT_LT(mode, entry_sync);
  }
  EXPECT_TRUE(std::filesystem::is_directory("root/2026-08-01"));
}

// A failed sync, mode or rename of the entry ends the run as a failed output does: no result,
// the flag left at 1, no entry in the root.
TEST(IoFaultInProcess, AnArchiveEntryThatCannotBeSealedEndsTheRunWithoutAResult) {
  std::vector<Disk_Call> clean;
  {
    Temp_Dir dir;
    Faulty_Disk disk;
    ASSERT_FALSE(Archived_Run(&disk).failed);
    clean = disk.Calls();
  }
  for (Disk_Op op : {OP_MODE, OP_SYNC, OP_RENAME}) {
    for (size_t i = 0; i < clean.size(); ++i) {
      if (clean[i].op != op || clean[i].path.find("root") == std::string::npos) continue;
      SCOPED_TRACE(std::string(Op_Name(op)) + " " + clean[i].path);
      Temp_Dir dir;
      Faulty_Disk disk(static_cast<long>(i) + 1, EIO);
      Batch_Outcome run = Archived_Run(&disk);
      EXPECT_TRUE(run.failed);
      EXPECT_NE(run.failure.find(clean[i].path.substr(clean[i].path.find("/root") + 1)),
                std::string::npos)
          << run.failure;
      EXPECT_EQ(Read_Text("enable.txt"), "1");
      EXPECT_FALSE(Claims_Result("Total_Bus_Data.txt"));
      EXPECT_FALSE(std::filesystem::exists("root/2026-08-01"));
    }
  }
}

}  // namespace
