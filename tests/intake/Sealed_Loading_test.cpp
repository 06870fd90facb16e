// SPDX-License-Identifier: Apache-2.0
// Each payment file is read once and sealed as settled: a file that changes while it is read
// fails the run, at one thread and at several, and the digest a report gives is that of the
// bytes the run parsed, even when nothing on the disk shows a change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Sha256.h"
#include "platform/Worker_Pool.h"
#include "support/In_Process_Batch.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

namespace fs = std::filesystem;

constexpr char CHANGED_FILE[] = "paymentData_7001.txt";

// What happens to CHANGED_FILE once its first bytes have been read.
enum Change { GROWS, NEW_BYTES_SAME_SIZE, REPLACED_BY_RENAME };

// Changes the file at path as change says. A change at the same size moves the modification
// time on, as a clock finer than the file system's would see it.
void Apply(Change change, const std::string& path) {
  std::string bytes = Read_Text(path);
  switch (change) {
    case GROWS:
      Write_Text(path, bytes + "9,0,0,1050,Z\n");
      break;
    case NEW_BYTES_SAME_SIZE: {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(0);
      file.put(bytes[0] == '9' ? '8' : '9');
      file.close();
      fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
      break;
    }
    case REPLACED_BY_RENAME:
      Write_Text(path + ".new", bytes);
      fs::rename(path + ".new", path);
      break;
  }
}

// The real disk, except that reads of CHANGED_FILE go through flip (which may alter the bytes
// returned) and that after its first read the file is changed on disk as told (when at all).
class Changing_Disk : public Real_Disk_Passthrough {
 public:
  Changing_Disk(const Change* change, char (*flip)(char)) : change_(change), flip_(flip) {}
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    auto real = Real_Disk()->Open_Read(path, err, missing);
    if (!real || path != CHANGED_FILE) return real;
    return std::make_unique<File>(this, std::move(real), path);
  }

 private:
  class File : public Read_File {
   public:
    File(Changing_Disk* disk, std::unique_ptr<Read_File> real, std::string path)
        : disk_(disk), real_(std::move(real)), path_(std::move(path)) {}
    long long Read(char* buf, size_t n, std::string* err) override {
      long long got = real_->Read(buf, n, err);
      if (disk_->flip_ != nullptr) {
        for (long long k = 0; k < got; ++k) buf[k] = disk_->flip_(buf[k]);
      }
      if (got > 0 && !changed_ && disk_->change_ != nullptr) {
        changed_ = true;
        Apply(*disk_->change_, path_);
      }
      return got;
    }
    bool Check_Regular(std::string* err) override { return real_->Check_Regular(err); }
    bool Identity(File_Identity* out, std::string* err) override {
      return real_->Identity(out, err);
    }

   private:
    Changing_Disk* disk_;
    std::unique_ptr<Read_File> real_;
    std::string path_;
    bool changed_ = false;
  };

  const Change* change_;
  char (*flip_)(char);
};

// Runs the typical batch in-process at the given thread count over disk.
Batch_Outcome Run_At(int threads, Disk* disk) {
  Set_Thread_Count(threads);
  Batch_Outcome run = Run_Batch_In_Process(disk);
  Set_Thread_Count(Hardware_Threads());
  return run;
}

std::string Sha256_Of(const std::string& bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.Hex_Digest();
}

TEST(SealedLoading, AFileThatChangesWhileItIsReadFailsTheRun) {
  const std::pair<Change, const char*> changes[] = {{GROWS, "grows"},
                                                    {NEW_BYTES_SAME_SIZE, "new bytes, same size"},
                                                    {REPLACED_BY_RENAME, "replaced by rename"}};
  for (const auto& [change, name] : changes) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(threads) + " threads");
      Temp_Dir dir;
      Copy_Typical_Batch();
      Write_Text("enable.txt", "1");
      Write_Text(BUS_TOTAL_FILE, "1,1,581");  // yesterday's, which must not stand
      Changing_Disk disk(&change, nullptr);
      Batch_Outcome run = Run_At(threads, &disk);
      ASSERT_TRUE(run.failed);
      EXPECT_EQ(run.failure,
                std::string(CHANGED_FILE) + ": changed while it was read; no result is written");
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(Read_Text("enable.txt"), "1");  // the terminal is not told the day is done
      EXPECT_FALSE(Claims_Result(BUS_TOTAL_FILE));
      EXPECT_FALSE(Claims_Result(METRO_TOTAL_FILE));
    }
  }
}

// Ones become twos in what the disk returns: a change no identity shows.
char One_To_Two(char c) { return c == '1' ? '2' : c; }

TEST(SealedLoading, TheDigestIsOfTheBytesParsedWhateverTheDiskShows) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Temp_Dir dir;
    Copy_Typical_Batch();
    Write_Text("enable.txt", "1");
    const std::string on_disk = Read_Text(CHANGED_FILE);
    std::string parsed = on_disk;
    for (char& c : parsed) c = One_To_Two(c);
    ASSERT_NE(parsed, on_disk);
    Changing_Disk disk(nullptr, One_To_Two);
    Batch_Outcome run = Run_At(threads, &disk);
    ASSERT_FALSE(run.failed) << run.failure;
    const File_Digest& digest = Counts.digests[1];
    ASSERT_EQ(std::string(PAYMENT_FILES[1]), CHANGED_FILE);
    EXPECT_TRUE(digest.present);
    EXPECT_EQ(digest.size, static_cast<long long>(parsed.size()));
    EXPECT_EQ(digest.sha256, Sha256_Of(parsed));
    EXPECT_NE(Read_Text(REPORT_FILE).find(Sha256_Of(parsed)), std::string::npos);
    EXPECT_EQ(Read_Text(REPORT_FILE).find(Sha256_Of(on_disk)), std::string::npos);
  }
}

}  // namespace
