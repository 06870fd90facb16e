// SPDX-License-Identifier: Apache-2.0
// The order of the syncs that keeps every result once the flag says the run is complete, the
// ledger and the report's signature among them, run in-process at one thread (where each step
// takes its whole work as one piece) and at several. Its own program: the signing key it takes
// stays with the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "outputs/Report_Signature.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Worker_Pool.h"
#include "support/Child_Process.h"
#include "support/Faulty_Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Test_Support.h"

namespace {

void Write_Batch() {
  const char* const batch[PAYMENT_FILE_COUNT] = {
      "1,1,0,1050,A\n", "2,0,0,250,A\n3,0,0,1050,B\n",
      "4,0,0,1050,C\n", "5,0,0,1050,D\n",
      "6,0,0,1050,E\n", "7,0,0,1050,F\n",
  };
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], batch[i]);
}

// Makes an Ed25519 private key with openssl in dir (mode 0600, as the program asks) and has the
// process sign its reports with it.
void Take_New_Sign_Key(const std::string& dir) {
  const std::string key = dir + "/sign.pem";
  ASSERT_EQ(Run_Program("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}, dir)
                .exit_status,
            0);
  ASSERT_EQ(chmod(key.c_str(), 0600), 0);
  ASSERT_TRUE(Take_Sign_Key(key));
}

// Returns the disk calls of a clean run of the batch on `threads` threads, with the ledger asked
// for as "ledger.csv" and the report signed.
std::vector<Disk_Call> Clean_Calls(int threads) {
  Temp_Dir dir;
  if (!Signing_Report()) Take_New_Sign_Key(dir.Path());
  Write_Batch();
  Write_Text("enable.txt", "1");
  EXPECT_TRUE(Ask_For_Ledger("ledger.csv"));
  Set_Thread_Count(threads);
  Faulty_Disk disk;
  Batch_Outcome run = Run_Batch_In_Process(&disk);
  Set_Thread_Count(Hardware_Threads());
  Ask_For_Ledger("");
  EXPECT_FALSE(run.failed) << run.failure;
  return disk.Calls();
}

class Durable_Order : public testing::TestWithParam<int> {};

// trans_history.txt, both totals, the reports, the ledger and the signature are written, synced
// and closed before the flag's final 0 is written, and nothing but that flag write comes after:
// a crash at any point leaves either no complete flag or every result on stable storage.
TEST_P(Durable_Order, EveryResultReachesStableStorageBeforeTheFlagSaysComplete) {
  std::vector<Disk_Call> clean = Clean_Calls(GetParam());
  ASSERT_FALSE(HasFailure());
  size_t final_flag = 0;  // the last opening of the flag for writing: the one that writes 0
  for (size_t i = 0; i < clean.size(); ++i) {
    if (clean[i].op == OP_OPEN_WRITE && clean[i].path == "enable.txt") final_flag = i + 1;
  }
  ASSERT_GT(final_flag, 0u);
  for (const char* result : {"trans_history.txt", "Total_Bus_Data.txt", "Total_Metro_Data.txt",
                             "Settlement_Report.txt", "Settlement_Report.json",
                             "Settlement_Report.html", "ledger.csv", "Settlement_Report.sig"}) {
    SCOPED_TRACE(result);
    long write = Call_Number(clean, OP_WRITE, result);
    long sync = Call_Number(clean, OP_SYNC, result);
    long close = Call_Number(clean, OP_CLOSE, result);
    ASSERT_GT(write, 0);
    EXPECT_GT(sync, write);
    EXPECT_GT(close, sync);
    EXPECT_LT(close, static_cast<long>(final_flag));
    EXPECT_EQ(Call_Number(clean, OP_WRITE, result, static_cast<size_t>(sync)), 0)
        << "written after its sync";
  }
  for (size_t i = final_flag; i < clean.size(); ++i) {
    EXPECT_EQ(clean[i].path, "enable.txt") << Op_Name(clean[i].op) << " after the final flag";
    EXPECT_NE(clean[i].op, OP_OPEN_WRITE) << "a second flag write after the final one";
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Durable_Order, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param) + "Threads";
                         });

}  // namespace
