// One run at a time in a directory, with the real fare-settle: a second run while the first holds
// the lock exits at once with status 3, names the first and touches nothing; the lock dies with a
// killed run; a lock file that cannot be used ends the run with status 1 and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Far above the few milliseconds a refused run takes, far below the 180 s of a run that waits.
constexpr int RUN_LIMIT_SECONDS = 30;

constexpr char HELD_BY[] = "fare-settle: another run (process ";
constexpr char HELD_TAIL[] = ") is settling this directory; nothing was done\n";

// fare-settle started in dir, its standard output and error in files of out_dir (outside dir, so
// they are not part of what the test compares). Killed when still running at the end.
class Settle_Child {
 public:
  Settle_Child(const std::string& dir, const std::string& out_dir, const std::string& name)
      : out_(out_dir + "/" + name + ".stdout"), err_(out_dir + "/" + name + ".stderr") {
    pid_ = Spawn_Program(FARE_SETTLE_EXE, {}, dir, out_, err_);
  }
  ~Settle_Child() {
    if (!reaped_) Kill();
  }
  Settle_Child(const Settle_Child&) = delete;
  Settle_Child& operator=(const Settle_Child&) = delete;

  int Pid() const { return pid_; }
  std::string Out() const { return Read_Text(out_); }
  bool Exited() {
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  // Waits at most RUN_LIMIT_SECONDS for the program to end; -1 when it had to be killed.
  Run_Result Finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_SECONDS);
    while (!Exited() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Run_Result result;
    if (Exited()) {
      result.exit_status = Exit_Status_Of(status_);
    } else {
      Kill();
    }
    result.out = Read_Text(out_);
    result.err = Read_Text(err_);
    return result;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }

 private:
  std::string out_, err_;
  int pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Every entry of dir: its type, size, modification time and, for a regular file, its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st;
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    std::string state;
    for (long long field :
         {static_cast<long long>(st.st_mode), static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec)}) {
      state += std::to_string(field);
      state += ' ';
    }
    if (S_ISREG(st.st_mode)) state += Read_Text(entry.path());
    entries[entry.path().filename()] = state;
  }
  return entries;
}

// Makes root's subdirectory "batch" the working directory and returns its path; the children's
// outputs go to root.
std::string Make_Batch_Dir(const Temp_Dir& root) {
  const std::string dir = root.Path() + "/batch";
  fs::create_directory(dir);
  fs::current_path(dir);
  return dir;
}

// Waits until the run in child has printed "wait": it then holds the lock.
void Wait_For_Wait(Settle_Child* child) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_SECONDS);
  while (child->Out() != "wait\n" && !child->Exited() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(child->Out(), "wait\n");
  ASSERT_FALSE(child->Exited());
}

TEST(DirectoryLockE2e, SecondRunRefusedWhileTheFirstWaitsThenTheLockDiesWithTheFirst) {
  Temp_Dir root;
  const std::string dir = Make_Batch_Dir(root);
  Copy_Typical_Batch();
  Write_Text("enable.txt", "0");  // the first run waits, holding the lock

  Settle_Child first(dir, root.Path(), "first");
  Wait_For_Wait(&first);
  const std::string first_pid = std::to_string(first.Pid());
  EXPECT_EQ(Read_Text("fare-settle.lock"), first_pid + "\n");

  const std::map<std::string, std::string> before = Snapshot(dir);
  Settle_Child second(dir, root.Path(), "second");
  Run_Result refused = second.Finish();
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.out, "") << "a refused run prints nothing on stdout, not even \"wait\"";
  EXPECT_EQ(refused.err, HELD_BY + first_pid + HELD_TAIL);
  EXPECT_EQ(Snapshot(dir), before) << "the refused run changed the directory";
  EXPECT_FALSE(first.Exited()) << "the first run was disturbed";

  // A killed run leaves its lock file behind, but not its lock: the next run settles.
  first.Kill();
  Write_Text("enable.txt", "1");
  Settle_Child third(dir, root.Path(), "third");
  Run_Result settled = third.Finish();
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
    Temp_Dir root;
    const std::string dir = Make_Batch_Dir(root);
    Write_Text("enable.txt", "1");  // a run that wrongly went ahead would settle at once
    Write_Text("fare-settle.lock", content);
    int fd = open("fare-settle.lock", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = Snapshot(dir);
    Settle_Child run(dir, root.Path(), "run");
    Run_Result refused = run.Finish();
    close(fd);
    EXPECT_EQ(refused.exit_status, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "fare-settle: another run is settling this directory; nothing was done\n");
    EXPECT_EQ(Snapshot(dir), before);
  }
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
    Temp_Dir root;
    const std::string dir = Make_Batch_Dir(root);
    Copy_Typical_Batch();
    Write_Text("enable.txt", "1");  // a run that wrongly went ahead would settle at once
    c.make();
    const std::map<std::string, std::string> before = Snapshot(dir);
    Settle_Child run(dir, root.Path(), "run");
    Run_Result failed = run.Finish();
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "fare-settle: fare-settle.lock: cannot take the run lock: not a regular file; "
              "nothing was done\n");
    EXPECT_EQ(Snapshot(dir), before);
  }
}

TEST(DirectoryLockE2e, ReadOnlyDirectoryEndsTheRunWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root may create files in a read-only directory";
  Temp_Dir root;
  const std::string dir = Make_Batch_Dir(root);
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  const std::map<std::string, std::string> before = Snapshot(dir);
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Settle_Child run(dir, root.Path(), "run");
  Run_Result failed = run.Finish();
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "fare-settle: fare-settle.lock: cannot take the run lock: Permission denied; nothing "
            "was done\n");
  EXPECT_EQ(Snapshot(dir), before);
}

}  // namespace
