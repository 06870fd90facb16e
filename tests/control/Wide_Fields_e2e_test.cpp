// SPDX-License-Identifier: Apache-2.0
// Fees outside 16 bits and card ids with bytes of 0x80 and above, which a record keeps outside
// its node, settle to the byte like any other, on one thread and on several.
#include <gtest/gtest.h>

#include <string>

#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

TEST(WideFieldsE2e, SettleLikeAnyOther) {
  // Card "café" pays 700 Won on the bus (a transfer fare) and 40000 on line 7001; the ordinary
  // fares are -40000 on the bus and 70000 on line 7001. The card's group totals 40700 with a
  // divisor of 41750: the bus earns 40700 * 700 / 41750 = 682.4, giving 682, and the metro
  // 40700 * 40700 / 41750 = 39676.4, giving 39676.
  const std::string card = "caf\xC3\xA9";
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    Temp_Dir dir;
    Write_Text("paymentData_5001.txt", "1,1,0,700," + card + "\n3,1,0,-40000,Q\n");
    Write_Text("paymentData_7001.txt", "2,0,0,40000," + card + "\n4,0,0,70000,\xC3\x9F\n");
    for (const char* line : {"7002", "7003", "7004", "7005"}) {
      Write_Text(std::string("paymentData_") + line + ".txt",
                 "5,0,0,1050,M" + std::string(line) + "\n");
    }
    Write_Text("enable.txt", "1");
    Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--threads", threads}, dir.Path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "wait\n-Result-\nBus: -39318 Won\nMetro: 113876 Won\n");
    EXPECT_EQ(Read_Text("trans_history.txt"), "1,1,0,700," + card + "\n2,0,0,40000," + card + "\n");
    Expect_Results("3,1,-39318", "5,0,113876");
  }
}
