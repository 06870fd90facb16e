// SPDX-License-Identifier: Apache-2.0
// The metrics file in-process, on a disk that cannot write its temporary file: the run is settled
// and its results stand, the failure is reported, the exit status says the metrics were not
// written, and the old file is left as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "batch/Batch_State.h"
#include "control/Directory_Lock.h"
#include "control/Exit_Status.h"
#include "outputs/Metrics_File.h"
#include "platform/Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Test_Support.h"

namespace {

// The real disk, except that every new file whose name ends in ".tmp" finds the disk full.
class Full_For_Temporaries : public Real_Disk_Passthrough {
 public:
  int Put_New_File(const char* path, const char* data, size_t n) noexcept override {
    size_t len = std::strlen(path);
    if (len > 4 && std::strcmp(path + len - 4, ".tmp") == 0) return ENOSPC;
    return Real_Disk()->Put_New_File(path, data, n);
  }
};

TEST(MetricsInProcess, FileThatCannotBeReplacedIsReportedAndTheExitStatusSaysSo) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  Write_Text("fare_settle.prom", "yesterday\n");
  ASSERT_TRUE(Ask_For_Metrics("fare_settle.prom"));
  Full_For_Temporaries disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  ASSERT_TRUE(Ask_For_Metrics(""));
  EXPECT_EQ(run.exit_status, EXIT_SETTLED_NOT_TOLD);
  EXPECT_EQ(run.err,
            "fare-settle: fare_settle.prom: cannot be replaced: No space left on device\n");
  EXPECT_EQ(Read_Text("fare_settle.prom"), "yesterday\n");
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "1,1,581");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

// A repeated batch (the same payment files settled again), which is a warning of the run, makes
// the day one with warnings, with its gauge at 1.
TEST(MetricsInProcess, RepeatedBatchIsADayWithWarnings) {
  Temp_Dir dir;
  Reset_Batch();
  ASSERT_TRUE(Ask_For_Metrics("fare_settle.prom"));
  Counts.run.repeats = "2026-12-30";
  Add_Warning(-1, WARN_REPEATED_BATCH, 0);
  bool written = Write_Settled_Metrics();
  Reset_Batch();
  ASSERT_TRUE(Ask_For_Metrics(""));
  ASSERT_TRUE(written);
  std::string text = Read_Text("fare_settle.prom");
  for (const char* line : {"fare_settle_repeated_batch 1\n",
                           "fare_settle_run_status{status=\"settled with warnings\"} 1\n",
                           "fare_settle_run_status{status=\"settled\"} 0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
}

// The lock's reasons as the metrics label them: a read-only directory is not permitted.
TEST(MetricsInProcess, LockReasonsFallIntoTheFixedSet) {
  struct Case {
    std::string reason;
    Run_Failure_Kind kind;
  };
  for (const Case& c : {Case{"not a regular file", FAILED_LOCK_NOT_A_FILE},
                        Case{std::strerror(EACCES), FAILED_LOCK_NOT_PERMITTED},
                        Case{std::strerror(EROFS), FAILED_LOCK_NOT_PERMITTED},
                        Case{std::strerror(EPERM), FAILED_LOCK_NOT_PERMITTED},
                        Case{std::strerror(EIO), FAILED_LOCK_ERROR},
                        Case{"cannot write the process id: short write", FAILED_LOCK_ERROR}}) {
    EXPECT_EQ(Lock_Failure_Kind(c.reason), c.kind) << c.reason;
  }
}

}  // namespace
