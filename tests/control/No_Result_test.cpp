// A failed run whose failure report cannot be written either: the old report must go, so that no
// earlier run's figures are left beside the emptied totals.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "Test_Support.h"
#include "batch/Batch_Files.h"
#include "control/Settlement_Report.h"
#include "platform/Disk.h"
#include "support/In_Process_Batch.h"

namespace {

// The real disk, but the report cannot be written at all, as on a disk that has filled up.
class Report_Blocked_Disk : public Disk {
 public:
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    return Real_Disk()->Open_Read(path, err, missing);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == REPORT_FILE) {
      *err = "No space left on device";
      return nullptr;
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override {
    if (std::string(path) == REPORT_FILE) return ENOSPC;
    return Disk::Put_Small_File(path, data, n);
  }
};

TEST(NoResult, AReportThatCannotBeRewrittenIsRemoved) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  ASSERT_FALSE(Run_Batch_In_Process(Real_Disk()).failed);
  ASSERT_NE(Read_Text(REPORT_FILE).find("balanced"), std::string::npos);
  Write_Text("enable.txt", "1");
  Report_Blocked_Disk disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.failure,
            "Settlement_Report.txt: cannot be created: No space left on device; no result is "
            "written");
  EXPECT_FALSE(std::filesystem::exists(REPORT_FILE));
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "");
  EXPECT_EQ(Read_Text("Total_Metro_Data.txt"), "");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

}  // namespace
