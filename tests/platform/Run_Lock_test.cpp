// SPDX-License-Identifier: Apache-2.0
// Take_Run_Lock in-process: the holder's id replaces whatever the file held, a second take is
// refused and names the holder without writing, and a file that cannot be created is a failure.
#include "platform/Run_Lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Locks are per open file, so a second take in the same process is refused like another run's.
TEST(RunLock, TakenLockHoldsOurIdAndRefusesTheNextTake) {
  const std::string own_id = std::to_string(getpid()) + "\n";
  for (const char* old_text : {"", "123456789012\nleft by a killed run\n", "x"}) {
    SCOPED_TRACE(std::string("old content \"") + old_text + "\"");
    Temp_Dir dir;
    Write_Text("run.lock", old_text);
    Run_Lock_Result first = Take_Run_Lock("run.lock");
    ASSERT_EQ(first.outcome, LOCK_TAKEN) << first.reason;
    EXPECT_EQ(Read_Text("run.lock"), own_id);

    Run_Lock_Result second = Take_Run_Lock("run.lock");
    EXPECT_EQ(second.outcome, LOCK_HELD) << second.reason;
    EXPECT_EQ(second.holder_pid, getpid());
    EXPECT_EQ(Read_Text("run.lock"), own_id);
  }
}

TEST(RunLock, FileThatCannotBeCreatedIsAFailureWithTheReason) {
  Temp_Dir dir;
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(dir.Path() + "/gone");  // the working directory no longer exists
  Run_Lock_Result lock = Take_Run_Lock("run.lock");
  EXPECT_EQ(lock.outcome, LOCK_FAILED);
  EXPECT_EQ(lock.reason, "No such file or directory");
}

}  // namespace
