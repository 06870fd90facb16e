// Background runs of the real executables.
#include "support/Background_Run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Starts a program with its outputs sent to two files, then lets a test poll it, read it or end
// it. Exited reaps without blocking, Finish polls through it until the deadline, and the
// destructor kills and reaps whatever is left. They share reaped_: once it is set, the process id
// is neither signalled nor waited for again.
Background_Run::Background_Run(const std::string& exe, const std::vector<std::string>& args,
                               const std::string& dir) {
  // The process id separates test processes, the object's address separates runs alive together in
  // one.
  std::string tag =
      std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this));
  out_path_ = dir + "/.bg-stdout-" + tag;
  err_path_ = dir + "/.bg-stderr-" + tag;
  pid_ = Spawn_Program(exe, args, dir, out_path_, err_path_);
}

Background_Run::~Background_Run() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  std::remove(out_path_.c_str());
  std::remove(err_path_.c_str());
}

bool Background_Run::Exited() {
  if (pid_ <= 0) return true;
  if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

std::string Background_Run::Output_So_Far() const { return Read_Text(out_path_); }

Run_Result Background_Run::Finish(int limit_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  while (!Exited() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Run_Result result;
  // Asks once more, since the program may have ended after the loop's last check.
  if (!Exited()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
    result.exit_status = -1;
  } else if (pid_ <= 0) {
    result.exit_status = -1;
  } else {
    result.exit_status = Exit_Status_Of(status_);
  }
  result.out = Read_Text(out_path_);
  result.err = Read_Text(err_path_);
  return result;
}
