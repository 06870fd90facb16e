// SPDX-License-Identifier: Apache-2.0
// The result outputs of the real fare-settle: the two total files, the flag and the console block,
// for an empty batch over old longer outputs and for totals beyond the 32-bit range.
#include <gtest/gtest.h>

#include <string>

#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

TEST(EndProcessE2e, EmptyBatchReplacesLongerOldOutputsWhole) {
  Temp_Dir dir;
  Write_Text("Total_Bus_Data.txt", "123456789,1,987654321\nold second line\n");
  Write_Text("Total_Metro_Data.txt", "123456789,0,987654321\r\n");
  Write_Text("trans_history.txt", "1,1,0,500,OLD\n");
  Write_Text("enable.txt", "1\r\n and the rest of an older flag\n");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {}, dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 0 Won\nMetro: 0 Won\n");
  Expect_Results("0,1,0", "0,0,0");
  EXPECT_EQ(Read_Text("trans_history.txt"), "");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

TEST(EndProcessE2e, TotalsBeyondThe32BitRangeAreWrittenInFull) {
  Temp_Dir dir;
  // Ordinary fares only: every fee lies outside both transfer bands.
  Write_Text("paymentData_5001.txt",
             "1,1,0,999999999,B1\n2,1,0,999999999,B2\n-8,1,0,999999999,B3\n");
  Write_Text("paymentData_7001.txt", "3,0,0,-2147483648,M1\n4,0,0,-2147483648,M2\n");
  Write_Text("paymentData_7002.txt", "-9,0,0,0,M3\n");
  for (const char* name :
       {"paymentData_7003.txt", "paymentData_7004.txt", "paymentData_7005.txt"}) {
    Write_Text(name, "");
  }
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 2999999997 Won\nMetro: -4294967296 Won\n");
  Expect_Results("-8,1,2999999997", "4,0,-4294967296");
  EXPECT_EQ(Read_Text("trans_history.txt"), "");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

}  // namespace
