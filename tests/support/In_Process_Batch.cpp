// The in-process batch runner.
#include "support/In_Process_Batch.h"

#include <gtest/gtest.h>

#include <new>

#include "Test_Support.h"
#include "control/Diagnostics.h"
#include "control/Initiation_control.h"
#include "platform/Disk.h"

Batch_Outcome Run_Batch_In_Process(Disk* disk) {
  Batch_Outcome outcome;
  Reset_Batch();
  The_Disk = disk;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    Initiation_Control();
  } catch (const Run_Failure& failure) {
    outcome.failed = true;
    outcome.failure = failure.what();
  } catch (const std::bad_alloc&) {
    outcome.failed = true;
    outcome.failure = "out of memory";
  }
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  The_Disk = Real_Disk();
  return outcome;
}
