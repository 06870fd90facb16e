// The in-process batch runner.
#include "support/In_Process_Batch.h"

#include <gtest/gtest.h>

#include "Test_Support.h"
#include "control/Exit_Status.h"
#include "control/Run_Settlement.h"
#include "support/Swaps.h"

Batch_Outcome Run_Batch_In_Process(Disk* disk) {
  Batch_Outcome outcome;
  Reset_Batch();
  Disk_Swap swap(disk);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  outcome.failed = Run_Settlement() != EXIT_SETTLED;
  outcome.failure = Failure_Reason();
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  return outcome;
}
