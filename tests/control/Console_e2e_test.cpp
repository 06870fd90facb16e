// The console only shows what the files hold: a console that cannot be written is reported, and
// the run still settles its files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "Test_Support.h"

namespace {

TEST(Console, AFailedConsoleWriteIsReportedAndTheBatchIsStillSettled) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  std::string err_path = dir.Path() + "/.stderr";
  int pid = Spawn_Program(FARE_SETTLE_EXE, {}, dir.Path(), "/dev/full", err_path);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(Exit_Status_Of(status), 0);
  std::string err = Read_Text(err_path);
  EXPECT_NE(err.find("fare-settle: standard output: write failed: No space left on device\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "1,1,581");
  EXPECT_EQ(Read_Text("Total_Metro_Data.txt"), "7,0,5969");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

}  // namespace
