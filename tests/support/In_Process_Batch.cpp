// SPDX-License-Identifier: Apache-2.0
// The in-process batch runner.
#include "support/In_Process_Batch.h"

#include <gtest/gtest.h>

#include "control/Exit_Status.h"
#include "control/Run_Settlement.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

// Runs a settlement inside the test process and gathers its status, failure text and console
// output. Reset_Batch has to come before the swap, because it points The_Disk at the real disk and
// would undo it.
Batch_Outcome Run_Batch_In_Process(Disk* disk) {
  Batch_Outcome outcome;
  Reset_Batch();
  Disk_Swap swap(disk);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  outcome.exit_status = Run_Settlement();
  outcome.failed = outcome.exit_status != EXIT_SETTLED;
  outcome.failure = Failure_Reason();
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  return outcome;
}
