// SPDX-License-Identifier: Apache-2.0
// Try_Shared_Run_Lock in-process: it never creates or changes the lock file, it is refused while
// the run lock is held (and names the holder), it is shared with other readers, and a run cannot
// take the lock while a reader shares it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Run_Lock.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Locks belong to open files, so one process can play the run and the reader.
TEST(SharedRunLock, MissingFileIsNoRunAndIsNotCreated) {
  Temp_Dir dir;
  Shared_Lock_Result lock = Try_Shared_Run_Lock("run.lock");
  EXPECT_EQ(lock.outcome, SHARED_NO_FILE) << lock.reason;
  EXPECT_FALSE(File_Exists("run.lock"));
}

TEST(SharedRunLock, HeldRunLockRefusesTheTryAndNamesTheHolder) {
  Temp_Dir dir;
  ASSERT_EQ(Take_Run_Lock("run.lock").outcome, LOCK_TAKEN);
  const std::string before = Read_Text("run.lock");
  Shared_Lock_Result lock = Try_Shared_Run_Lock("run.lock");
  EXPECT_EQ(lock.outcome, SHARED_HELD) << lock.reason;
  EXPECT_EQ(lock.holder_pid, getpid());
  EXPECT_EQ(Read_Text("run.lock"), before);
}

TEST(SharedRunLock, SharedByReadersAndKeepsARunOut) {
  Temp_Dir dir;
  Write_Text("run.lock", "4242\n");  // left by an earlier run
  ASSERT_EQ(chmod("run.lock", 0444), 0);
  EXPECT_EQ(Try_Shared_Run_Lock("run.lock").outcome, SHARED_TAKEN);
  EXPECT_EQ(Try_Shared_Run_Lock("run.lock").outcome, SHARED_TAKEN);
  ASSERT_EQ(chmod("run.lock", 0644), 0);
  Run_Lock_Result run = Take_Run_Lock("run.lock");
  EXPECT_EQ(run.outcome, LOCK_HELD);
  EXPECT_EQ(Read_Text("run.lock"), "4242\n");
}

TEST(SharedRunLock, DirectoryOrLinkInPlaceOfTheFileIsRefused) {
  Temp_Dir dir;
  fs::create_directory("dir.lock");
  Write_Text("target", "1\n");
  fs::create_symlink("target", "link.lock");
  for (const char* path : {"dir.lock", "link.lock"}) {
    Shared_Lock_Result lock = Try_Shared_Run_Lock(path);
    EXPECT_EQ(lock.outcome, SHARED_FAILED) << path;
    EXPECT_EQ(lock.reason, "not a regular file") << path;
  }
}

}  // namespace
