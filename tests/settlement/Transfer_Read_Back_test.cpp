// SPDX-License-Identifier: Apache-2.0
// Whole runs in-process that find trans_history.txt other than extraction wrote it, or that fail
// to read it back: the run fails with the reason and leaves no result, the same at every thread
// count.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "support/In_Process_Batch.h"
#include "support/Offset_Fault_Disk.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Report_Mask.h"
#include "support/Result_Files.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

namespace fs = std::filesystem;

constexpr char CHANGED[] = "trans_history.txt: changed since it was written; no result is written";

// A batch of `cards` transfer cards (a bus record, and a metro record of 250 Won, in the trigger
// band of its file) among as many plain bus records, with the go-ahead given.
void Write_Batch(int cards) {
  std::string files[PAYMENT_FILE_COUNT];
  for (int c = 0; c < cards; ++c) {
    std::string card = "CARD" + std::to_string(c);
    files[0] += std::to_string(2 * c + 1) + ",1,0,1050," + card + "\n";
    files[0] += std::to_string(2 * c + 2) + ",1,0,1050,PLAIN" + std::to_string(c) + "\n";
    files[1] += std::to_string(2 * c + 2) + ",0,0,250," + card + "\n";
  }
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], files[i]);
  Write_Text("enable.txt", "1");
}

// Every file of the working directory with its bytes, those of the reports with the run's
// identity (its directory and times among it) masked.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    bool report = name.rfind("Settlement_Report.", 0) == 0;
    files[name] = report ? Mask_Run_Identity(Read_Text(name)) : Read_Text(name);
  }
  return files;
}

void Expect_No_Result(const Batch_Outcome& run, const std::string& failure) {
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.failure, failure);
  EXPECT_FALSE(Claims_Result("Total_Bus_Data.txt"));
  EXPECT_FALSE(Claims_Result("Total_Metro_Data.txt"));
  EXPECT_NE(Read_Text("enable.txt"), "0");
}

// The real disk, except that trans_history.txt is changed as `change` says when it is opened
// for reading (before the open), or at its first positional read (after the open).
class Changing_Disk : public Real_Disk_Passthrough {
 public:
  enum Change { LINE_ADDED, SAME_BYTES_NEW_FILE, CUT_WHILE_READ };
  explicit Changing_Disk(Change change) : change_(change) {}
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    if (path != TRANS_HISTORY_FILE) return Real_Disk()->Open_Read(path, err, missing);
    std::string text = Read_Text(path);
    if (change_ == LINE_ADDED) Write_Text(path, text + "99,0,0,100,CARD0\n");
    if (change_ == SAME_BYTES_NEW_FILE) {
      Write_Text("copy.txt", text);
      fs::rename("copy.txt", path);
    }
    auto real = Real_Disk()->Open_Read(path, err, missing);
    if (real == nullptr || change_ != CUT_WHILE_READ) return real;
    return std::make_unique<Cut_File>(std::move(real));
  }

 private:
  // Cuts the file to half its length at the first positional read.
  class Cut_File : public Read_File {
   public:
    explicit Cut_File(std::unique_ptr<Read_File> real) : real_(std::move(real)) {}
    long long Read(char* buf, size_t n, std::string* err) override {
      return real_->Read(buf, n, err);
    }
    long long Read_At(long long offset, char* buf, size_t n, std::string* err) override {
      if (!cut_) {
        cut_ = true;
        fs::resize_file(TRANS_HISTORY_FILE, fs::file_size(TRANS_HISTORY_FILE) / 2);
      }
      return real_->Read_At(offset, buf, n, err);
    }
    bool Check_Regular(std::string* err) override { return real_->Check_Regular(err); }
    bool Identity(File_Identity* out, std::string* err) override {
      return real_->Identity(out, err);
    }

   private:
    std::unique_ptr<Read_File> real_;
    bool cut_ = false;
  };

  Change change_;
};

TEST(TransferReadBack, AFileOtherThanTheOneWrittenFailsTheRun) {
  for (auto change : {Changing_Disk::LINE_ADDED, Changing_Disk::SAME_BYTES_NEW_FILE,
                      Changing_Disk::CUT_WHILE_READ}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "change " << change << " threads " << threads);
      Temp_Dir dir;
      Write_Batch(40);
      Thread_Count_Swap thread_count(threads);
      Changing_Disk disk(change);
      Expect_No_Result(Run_Batch_In_Process(&disk), CHANGED);
      EXPECT_NE(Read_Text(TRANS_HISTORY_FILE), "");
    }
  }
}

// The same file read back untouched settles: the check does not fail a good run.
TEST(TransferReadBack, TheFileAsWrittenSettles) {
  for (int threads : {1, 4}) {
    Temp_Dir dir;
    Write_Batch(40);
    Thread_Count_Swap thread_count(threads);
    Real_Disk_Passthrough disk;
    Batch_Outcome run = Run_Batch_In_Process(&disk);
    EXPECT_FALSE(run.failed) << run.failure;
    EXPECT_TRUE(Claims_Result("Total_Bus_Data.txt"));
    EXPECT_EQ(Read_Text("enable.txt"), "0");
    EXPECT_EQ(Lines_Of(Read_Text(TRANS_HISTORY_FILE)).size(), 80u);
  }
}

// A bad byte of trans_history.txt fails the read of the part that holds it: with a piece limit of
// 64, the parts of 64 bytes. The message, the console and every
// file left are the same at every thread count.
TEST(TransferReadBack, AFailedReadNamesItsOffsetAndGivesTheSameOutputsAtEveryThreadCount) {
  for (long long bad : {0LL, 1001LL, 2222LL}) {
    std::string failure = "trans_history.txt: read failed at byte " +
                          std::to_string(bad / 64 * 64) +
                          ": Input/output error; the transfer records are lost, no result is "
                          "written";
    std::map<std::string, std::string> first_files;
    std::string first_out, first_err;
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "bad byte " << bad << " threads " << threads);
      Temp_Dir dir;
      Write_Batch(200);
      Thread_Count_Swap thread_count(threads);
      Piece_Limit_Swap pieces(64);
      Offset_Fault_Disk disk(TRANS_HISTORY_FILE, bad);
      Batch_Outcome run = Run_Batch_In_Process(&disk);
      Expect_No_Result(run, failure);
      EXPECT_GT(disk.Failed_Reads(), 0);
      std::map<std::string, std::string> files = Files();
      if (threads == 1) {
        first_files = files;
        first_out = run.out;
        first_err = run.err;
        continue;
      }
      EXPECT_EQ(files, first_files);
      EXPECT_EQ(run.out, first_out);
      EXPECT_EQ(run.err, first_err);
    }
  }
}

}  // namespace
