// SPDX-License-Identifier: Apache-2.0
// One run at a time in a directory, with the real fare-settle: a second run while the first holds
// the lock exits at once with status 3, names the first and touches nothing; the lock dies with a
// killed run; a lock file that cannot be used ends the run with status 1 and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Far above the few milliseconds a refused run takes, far below the 180 s of a run that waits.
constexpr int RUN_LIMIT_SECONDS = 30;

constexpr char HELD_BY[] = "fare-settle: another run (process ";
constexpr char HELD_TAIL[] = ") is settling this directory; nothing was done\n";

// Waits until the run in child has printed "wait": it then holds the lock.
void Wait_For_Wait(Child_Process* child) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_SECONDS);
  while (child->Output_So_Far() != "wait\n" && child->Running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(child->Output_So_Far(), "wait\n");
  ASSERT_TRUE(child->Running());
}

TEST(DirectoryLockE2e, SecondRunRefusedWhileTheFirstWaitsThenTheLockDiesWithTheFirst) {
  Temp_Dir batch;
  const std::string dir = batch.Path();
  Copy_Typical_Batch();
  Write_Text("enable.txt", "0");  // the first run waits, holding the lock

  Child_Process first(FARE_SETTLE_EXE, {}, dir, Real_Sleep());
  Wait_For_Wait(&first);
  const std::string first_pid = std::to_string(first.Pid());
  EXPECT_EQ(Read_Text("fare-settle.lock"), first_pid + "\n");

  const std::map<std::string, std::string> before = Directory_State(dir);
  Child_Process second(FARE_SETTLE_EXE, {}, dir);
  Run_Result refused = second.Wait(RUN_LIMIT_SECONDS);
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.out, "") << "a refused run prints nothing on stdout, not even \"wait\"";
  EXPECT_EQ(refused.err, HELD_BY + first_pid + HELD_TAIL);
  EXPECT_EQ(Directory_State(dir), before) << "the refused run changed the directory";
  EXPECT_TRUE(first.Running()) << "the first run was disturbed";

  // A killed run leaves its lock file behind, but not its lock: the next run settles.
  first.Kill();
  Write_Text("enable.txt", "1");
  Child_Process third(FARE_SETTLE_EXE, {}, dir);
  Run_Result settled = third.Wait(RUN_LIMIT_SECONDS);
  EXPECT_EQ(settled.exit_status, 0) << settled.err;
  EXPECT_EQ(settled.out, "wait\n-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
  EXPECT_EQ(settled.err, "");
  EXPECT_EQ(Read_Text("fare-settle.lock"), std::to_string(third.Pid()) + "\n");
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "1,1,581");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

// A lock held by a process that did not write its id as fare-settle writes it is still honoured;
// the message then names no process.
TEST(DirectoryLockE2e, HolderWithoutAProcessIdIsReportedWithoutOne) {
  for (const char* content : {"", "not a pid\n", "12345", "-5\n"}) {
    SCOPED_TRACE(std::string("lock file \"") + content + "\"");
    Temp_Dir batch;
    const std::string dir = batch.Path();
    Write_Text("enable.txt", "1");  // a run that wrongly went ahead would settle at once
    Write_Text("fare-settle.lock", content);
    int fd = open("fare-settle.lock", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = Directory_State(dir);
    Child_Process run(FARE_SETTLE_EXE, {}, dir);
    Run_Result refused = run.Wait(RUN_LIMIT_SECONDS);
    close(fd);
    EXPECT_EQ(refused.exit_status, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "fare-settle: another run is settling this directory; nothing was done\n");
    EXPECT_EQ(Directory_State(dir), before);
  }
}

// While a verification shares the lock, a run is refused with a message that says so, not with
// the id an earlier settling run left in the file.
TEST(DirectoryLockE2e, LockSharedByAVerificationIsReportedAsSuch) {
  Temp_Dir batch;
  const std::string dir = batch.Path();
  Write_Text("enable.txt", "1");
  Write_Text("fare-settle.lock", "4242\n");  // left by a settling run long gone
  int fd = open("fare-settle.lock", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);  // as --verify takes it
  const std::map<std::string, std::string> before = Directory_State(dir);
  Run_Result refused = Run_Program(FARE_SETTLE_EXE, {}, dir);
  close(fd);
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.err,
            "fare-settle: a verification (--verify) is reading this directory; nothing was done\n");
  EXPECT_EQ(Directory_State(dir), before);
}

struct Unusable_Case {
  const char* name;
  void (*make)();  // puts something that is not a regular file at "fare-settle.lock"
};

const Unusable_Case UNUSABLE_CASES[] = {
    {"directory", [] { fs::create_directory("fare-settle.lock"); }},
    {"link to a regular file",
     [] {
       Write_Text("elsewhere.txt", "kept\n");
       fs::create_symlink("elsewhere.txt", "fare-settle.lock");
     }},
    {"dangling link", [] { fs::create_symlink("nowhere.txt", "fare-settle.lock"); }},
    {"named pipe", [] { ASSERT_EQ(mkfifo("fare-settle.lock", 0644), 0); }},
};

TEST(DirectoryLockE2e, LockFileThatIsNotARegularFileEndsTheRunTouchingNothing) {
  for (const Unusable_Case& c : UNUSABLE_CASES) {
    SCOPED_TRACE(c.name);
    Temp_Dir batch;
    const std::string dir = batch.Path();
    Copy_Typical_Batch();
    Write_Text("enable.txt", "1");  // a run that wrongly went ahead would settle at once
    c.make();
    const std::map<std::string, std::string> before = Directory_State(dir);
    Child_Process run(FARE_SETTLE_EXE, {}, dir);
    Run_Result failed = run.Wait(RUN_LIMIT_SECONDS);
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "fare-settle: fare-settle.lock: cannot take the run lock: not a regular file; "
              "nothing was done\n");
    EXPECT_EQ(Directory_State(dir), before);
  }
}

TEST(DirectoryLockE2e, ReadOnlyDirectoryEndsTheRunWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root may create files in a read-only directory";
  Temp_Dir batch;
  const std::string dir = batch.Path();
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  const std::map<std::string, std::string> before = Directory_State(dir);
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Child_Process run(FARE_SETTLE_EXE, {}, dir);
  Run_Result failed = run.Wait(RUN_LIMIT_SECONDS);
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "fare-settle: fare-settle.lock: cannot take the run lock: Permission denied; nothing "
            "was done\n");
  EXPECT_EQ(Directory_State(dir), before);
}

}  // namespace
