// SPDX-License-Identifier: Apache-2.0
// FIFOs in place of the batch's files, run through the real executable: the program never waits
// on a partner. A FIFO payment file or output ends the run at once with status 1 and no result; a
// FIFO flag is not ready at each poll until a regular flag takes its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "support/Child_Process.h"
#include "support/File_Watch.h"
#include "support/In_Process_Batch.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Far inside the 180 polls of the wait; a run that waits on a FIFO is killed then.
constexpr int RUN_LIMIT_SECONDS = 30;

// The typical batch: card A is a transfer card, so "trans_history.txt" gets two lines.
const char* const BATCH[PAYMENT_FILE_COUNT] = {
    "1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
    "4,0,0,1050,C\n", "5,0,0,1050,D\n",
    "6,0,0,1050,E\n", "7,0,0,1050,F\n",
};

void Write_Batch() {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], BATCH[i]);
}

struct Fifo_Case {
  const char* name;
  const char* file;
  bool partner;  // the test holds the FIFO open at both ends, as a partner would
  const char* diagnostic;
};

void PrintTo(const Fifo_Case& c, std::ostream* os) { *os << c.name; }

class FifoInPlaceOfAFile : public testing::TestWithParam<Fifo_Case> {};

TEST_P(FifoInPlaceOfAFile, EndsTheRunAtOnceWithoutAResult) {
  const Fifo_Case& c = GetParam();
  Temp_Dir dir;
  Write_Batch();
  fs::remove(c.file);
  ASSERT_EQ(mkfifo(c.file, 0644), 0);
  int partner = c.partner ? open(c.file, O_RDWR | O_NONBLOCK) : -1;
  Write_Text("enable.txt", "1");
  Child_Process settle(FARE_SETTLE_EXE, {}, dir.Path());
  Run_Result run = settle.Wait(RUN_LIMIT_SECONDS);
  ASSERT_NE(run.exit_status, -1) << "fare-settle waited on the FIFO " << c.file;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "wait\n");
  EXPECT_EQ(run.err, std::string("fare-settle: ") + c.diagnostic + "; no result is written\n");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
  Expect_Results(NO_CLAIM, NO_CLAIM);
  if (partner >= 0) {
    char byte;
    EXPECT_EQ(read(partner, &byte, 1), -1) << "something was written into the FIFO";
    EXPECT_EQ(errno, EAGAIN);
    close(partner);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FifoInPlaceOfAFile,
    testing::Values(Fifo_Case{"PaymentFile", "paymentData_7004.txt", false,
                              "paymentData_7004.txt: cannot be opened: not a regular file"},
                    Fifo_Case{"PaymentFileWithAPartner", "paymentData_5001.txt", true,
                              "paymentData_5001.txt: cannot be opened: not a regular file"},
                    Fifo_Case{"TransferFile", "trans_history.txt", false,
                              "trans_history.txt: cannot be created: not a regular file"},
                    Fifo_Case{"TransferFileWithAPartner", "trans_history.txt", true,
                              "trans_history.txt: cannot be created: not a regular file"},
                    Fifo_Case{"BusTotalWithAPartner", "Total_Bus_Data.txt", true,
                              "Total_Bus_Data.txt: cannot be created: not a regular file"}),
    [](const testing::TestParamInfo<Fifo_Case>& param) { return std::string(param.param.name); });

TEST(FifoFlag, IsNotReadyAtEachPollUntilARegularFlagTakesItsPlace) {
  std::string expected_out;
  {
    Temp_Dir reference;
    Write_Batch();
    Write_Text("enable.txt", "1");
    Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
    ASSERT_FALSE(run.failed) << run.failure;
    expected_out = run.out;
  }
  Temp_Dir dir;
  Write_Batch();
  ASSERT_EQ(mkfifo("enable.txt", 0644), 0);
  File_Watch flag(dir.Path(), "enable.txt");
  Child_Process settle(FARE_SETTLE_EXE, {}, dir.Path(), Real_Sleep());
  // Two polls open the FIFO, find it is not a regular file and close it again.
  ASSERT_TRUE(flag.Wait_Read_Closes(
      2, [&] { return settle.Running(); }, RUN_LIMIT_SECONDS))
      << "fare-settle ended or stopped polling: " << settle.Wait(0).err;
  EXPECT_EQ(settle.Output_So_Far(), "wait\n");
  Write_Text("enable.next", "1");
  fs::rename("enable.next", "enable.txt");
  Run_Result run = settle.Wait(RUN_LIMIT_SECONDS);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "fare-settle: waiting up to 180 s for the go-ahead in " + dir.Path() + "/enable.txt\n");
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
  Expect_Results("1,1,581", "7,0,5969");
}

}  // namespace
