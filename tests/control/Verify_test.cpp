// SPDX-License-Identifier: Apache-2.0
// Verify_Directory in-process over a disk that refuses and logs every write: a
// verification, whether it finds the outputs matching or not, never asks the
// disk to write anything.
#include "control/Verify.h"

#include <gtest/gtest.h>

#include <string>

#include "control/Exit_Status.h"
#include "support/Child_Process.h"
#include "support/Read_Only_Disk.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

TEST(Verify, NeverWritesThroughTheDisk) {
  Temp_Dir batch;
  Copy_Typical_Batch();
  ASSERT_EQ(Run_Settle(batch.Path()).exit_status, 0);
  Read_Only_Disk disk;
  {
    Disk_Swap swap(&disk);
    EXPECT_EQ(Verify_Directory(), EXIT_SETTLED);
    Write_Text("Total_Bus_Data.txt", "1,1,582");
    EXPECT_EQ(Verify_Directory(), EXIT_DIFFERS);
  }
  EXPECT_TRUE(disk.writes.empty()) << disk.writes.front();
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "1,1,582");
}

}  // namespace
