// SPDX-License-Identifier: Apache-2.0
// The console only shows what the files hold: a console that cannot be written is reported, the
// run still settles its files, and its exit status (6) tells a script that the result block was
// lost.
#include <gtest/gtest.h>

#include <string>

#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

TEST(Console, AFailedConsoleWriteIsReportedAndTheBatchIsStillSettled) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  Child_Options options;
  options.stdout_path = "/dev/full";
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {}, dir.Path(), options);
  EXPECT_EQ(run.exit_status, 6);
  const std::string& err = run.err;
  EXPECT_NE(err.find("fare-settle: standard output: write failed: No space left on device\n"),
            std::string::npos)
      << err;
  Expect_Results("1,1,581", "7,0,5969");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

}  // namespace
