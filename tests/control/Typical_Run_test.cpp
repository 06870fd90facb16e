// SPDX-License-Identifier: Apache-2.0
// The typical batch of the example directory, settled by the real executable.
#include <gtest/gtest.h>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

TEST(TypicalRun, SettlesTheExampleBatchToTheByte) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "1,1,581");
  EXPECT_EQ(Read_Text("Total_Metro_Data.txt"), "7,0,5969");
  EXPECT_EQ(Read_Text("trans_history.txt"), "2,0,0,250,A\n1,1,0,1050,A\n");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}
