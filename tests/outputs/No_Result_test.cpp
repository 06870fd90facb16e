// SPDX-License-Identifier: Apache-2.0
// A failed run whose failure report cannot be written either: the old report must go, so that no
// earlier run's figures are left beside the emptied totals.
#include "outputs/No_Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Settlement_Report.h"
#include "platform/Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

// The real disk, but the report cannot be written at all, as on a disk that has filled up.
class Report_Blocked_Disk : public Real_Disk_Passthrough {
 public:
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
  Expect_Results("", "");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

// The real disk, but the metro total can be neither emptied nor removed (as with chattr +i), and
// the bus total cannot be emptied but can be removed.
class Totals_Stuck_Disk : public Report_Blocked_Disk {
 public:
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == METRO_TOTAL_FILE) {
      *err = "Operation not permitted";
      return nullptr;
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override {
    return Disk::Put_Small_File(path, data, n);
  }
  int Empty_File(const char* path) noexcept override {
    std::string name(path);
    if (name == METRO_TOTAL_FILE || name == BUS_TOTAL_FILE) return EPERM;
    return Disk::Empty_File(path);
  }
  int Remove_File(const char* path) noexcept override {
    if (std::string(path) == METRO_TOTAL_FILE) return EPERM;
    return Disk::Remove_File(path);
  }
};

TEST(NoResult, ATotalThatCanBeNeitherEmptiedNorRemovedIsNamedAsHoldingItsOldFigures) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  Write_Text(METRO_TOTAL_FILE, "99,0,654321");
  Totals_Stuck_Disk disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(Read_Text(METRO_TOTAL_FILE), "99,0,654321");
  EXPECT_FALSE(std::filesystem::exists(BUS_TOTAL_FILE));
  EXPECT_NE(run.err.find("fare-settle: Total_Metro_Data.txt: still holds its old figures: could "
                         "not be emptied: Operation not permitted, nor removed: Operation not "
                         "permitted\n"),
            std::string::npos)
      << run.err;
  std::string report = Read_Text(REPORT_FILE);
  EXPECT_NE(report.find("\nresult: none; Total_Bus_Data.txt is removed, Total_Metro_Data.txt still "
                        "holds its old figures (it could be neither emptied: Operation not "
                        "permitted, nor removed: Operation not permitted) and enable.txt is not "
                        "set to 0\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("left empty"), std::string::npos) << report;
}

// A batch directory longer than the failure reports keep is cut on a character boundary, never
// inside a \xHH escape or a Hangul syllable, in the text report, the JSON and the page alike.
TEST(NoResult, ALongDirectoryIsCutBetweenCharactersInEveryFailureReport) {
  struct Case {
    const char* what;
    std::string piece;  // repeated after a leading "a"
    size_t kept;        // bytes of the directory kept before "..."
  };
  const Case cases[] = {
      {"escapes", "\\xFF", 1 + 255 * 4},
      {"Hangul", "\xEC\xA0\x95", 1 + 341 * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Temp_Dir dir;
    Reset_Batch();
    std::string directory = "a";
    for (int i = 0; i < 2000; ++i) directory += c.piece;
    Counts.run.directory = directory;
    Leave_No_Result("disk full", true);
    const std::string shown = directory.substr(0, c.kept) + "...";
    const std::string text = Read_Text(REPORT_FILE);
    EXPECT_NE(text.find("\nbatch directory: " + shown + "\n"), std::string::npos) << text;
    nlohmann::json doc = nlohmann::json::parse(Read_Text(REPORT_JSON_FILE));
    EXPECT_EQ(doc["run"]["directory"], shown);
    EXPECT_NE(Read_Text(REPORT_HTML_FILE).find("<code>" + shown + "</code>"), std::string::npos);
  }
}

}  // namespace
