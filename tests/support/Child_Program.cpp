// The child process runner.
#include "support/Child_Program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

// Starts a child whose outputs land in two hidden files of its working directory, lets a test
// probe it while it runs, and collects its status and outputs at the end. Wait_Program needs the
// same dir as Start_Program, since it rebuilds the file names from it.
pid_t Start_Program(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& dir, long long address_space_bytes) {
  return Spawn_Program(exe, args, dir, dir + "/.stdout", dir + "/.stderr", address_space_bytes);
}

Run_Result Wait_Program(pid_t pid, const std::string& dir) {
  Run_Result result;
  int status = 0;
  // The child is reaped before its files are read, so they hold all it wrote.
  waitpid(pid, &status, 0);
  result.exit_status = Exit_Status_Of(status);
  std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  result.out = Read_Text(out_path);
  result.err = Read_Text(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

bool Program_Running(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  // WNOWAIT leaves an ended child to Wait_Program.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // With WNOHANG, waitid also returns 0 when nothing has ended yet; si_pid still being 0 tells
  // that case apart.
  return info.si_pid == 0;
}

Child_Reaper::~Child_Reaper() {
  if (!Program_Running(pid)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int Open_Fifo_When_Read(const std::string& path, pid_t child) {
  for (;;) {
    // Without a reader a non-blocking open for writing fails with ENXIO: try again shortly.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      // Only the open had to be non-blocking: clearing the flag makes later writes wait on a full
      // pipe instead of failing with EAGAIN.
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    if (errno != ENXIO || !Program_Running(child)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
