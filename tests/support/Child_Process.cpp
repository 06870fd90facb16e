// SPDX-License-Identifier: Apache-2.0
// The child process runner.
#include "support/Child_Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/Fault_Shims.h"
#include "support/Test_Support.h"

// Runs a program in a forked child with its own directory, environment, memory limit and output
// files, and collects its exit status and outputs. The constructor prepares everything and forks;
// Wait sleeps on a process descriptor, or polls where there is none, until the child ends or time
// runs out. Running and Kill are where the child is reaped, and both record it in reaped_, so that
// later calls leave the process id alone. The outputs live in a private temporary directory that
// goes away with the object, so they must be read before that.
extern char** environ;

namespace {

// Returns the test process's environment with the variables of extra set over it, as
// "NAME=value" strings.
std::vector<std::string> Child_Environment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The "=" belongs to the match: setting PATH replaces "PATH=..." but keeps "PATH_X=...".
    for (const auto& [name, value] : extra) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// Returns pointers to the strings, ended by a null pointer, as exec wants them.
std::vector<char*> Pointers(std::vector<std::string>* strings) {
  // The pointers lead into the caller's strings, which must stay alive and unchanged until exec.
  std::vector<char*> pointers;
  for (std::string& s : *strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Replaces descriptor target by path opened with flags; false when it cannot be opened.
bool Redirect(int target, const char* path, int flags) {
  int fd = open(path, flags, 0644);
  if (fd < 0) return false;
  bool moved = dup2(fd, target) == target;
  close(fd);
  return moved;
}

int Exit_Status_Of(int wait_status) {
  // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

Child_Process::Child_Process(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& dir, const Child_Options& options) {
  // mkdtemp writes the final name over the X's, so pattern holds the directory's path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "fare-child-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for the outputs of " << exe;
    return;
  }
  out_dir_ = pattern;
  // A stdout file named by the caller lies outside out_dir_: the destructor doesn't remove it by
  // itself, and Output_So_Far returns an empty string.
  own_stdout_ = options.stdout_path.empty();
  out_path_ = own_stdout_ ? out_dir_ + "/stdout" : options.stdout_path;
  err_path_ = out_dir_ + "/stderr";
  // Everything the child needs is built before the fork: after it, only system calls.
  std::vector<std::string> argv_strings = {exe};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(&argv_strings);
  std::vector<std::pair<std::string, std::string>> env = options.env;
#ifdef FARE_NO_SLEEP_SHIM
  if (exe == FARE_SETTLE_EXE && !options.real_sleep) Add_Preload(&env, FARE_NO_SLEEP_SHIM);
#endif
  std::vector<std::string> env_strings = Child_Environment(env);
  std::vector<char*> envp = Pointers(&env_strings);
  rlimit limit{static_cast<rlim_t>(options.address_space_bytes),
               static_cast<rlim_t>(options.address_space_bytes)};
  const int write_flags = O_WRONLY | O_CREAT | O_TRUNC;
  pid_ = fork();
  if (pid_ == 0) {
    // The directory changes first, so a relative stdout_path is resolved inside dir. Failures
    // leave through _exit, which skips the exit handlers and stream buffers copied from the test
    // process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (options.address_space_bytes != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    if (!Redirect(0, "/dev/null", O_RDONLY) || !Redirect(1, out_path_.c_str(), write_flags) ||
        !Redirect(2, err_path_.c_str(), write_flags)) {
      _exit(126);
    }
    execve(exe.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, as it doesn't return on success.
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed for " << exe;
    return;
  }
  // Readable once the child ends; -1 on a kernel without it. Called through syscall: the glibc
  // 2.36 header declares pidfd_open without C linkage.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child_Process::~Child_Process() {
  if (Running()) Kill();
  if (pidfd_ >= 0) close(pidfd_);
  std::error_code ignored;
  if (!out_dir_.empty()) std::filesystem::remove_all(out_dir_, ignored);
}

bool Child_Process::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // WNOHANG makes this a check without waiting; status_ is filled in when the child is reaped
  // here.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::string Child_Process::Output_So_Far() const {
  return own_stdout_ ? Read_Text(out_path_) : std::string();
}

Run_Result Child_Process::Wait(int limit_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  while (Running()) {
    // Worked out anew on each pass, so a poll that returns early doesn't extend the limit. Less
    // than a millisecond left truncates to 0 and ends the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd_ >= 0) {
      pollfd ended{pidfd_, POLLIN, 0};
      poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Run_Result result;
  if (Running()) {
    Kill();
  } else if (reaped_) {
    result.exit_status = Exit_Status_Of(status_);
  }
  result.out = Output_So_Far();
  result.err = Read_Text(err_path_);
  return result;
}

void Child_Process::Kill() {
  if (pid_ <= 0 || reaped_) return;
  // SIGKILL can't be caught or ignored, so the blocking waitpid that follows gets its child.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  reaped_ = true;
}

Child_Options Real_Sleep() {
  Child_Options options;
  options.real_sleep = true;
  return options;
}

Run_Result Run_Program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& dir, const Child_Options& options) {
  // The temporary lives until the result is built, so Wait reads the outputs before the destructor
  // removes their directory.
  return Child_Process(exe, args, dir, options).Wait();
}

Run_Result Run_Settle(const std::string& dir, const Child_Options& options) {
  // The unnamed stream closes at the end of this statement, so the "1" is in the file before the
  // program starts.
  std::ofstream(dir + "/enable.txt", std::ios::binary | std::ios::trunc) << "1";
  return Run_Program(FARE_SETTLE_EXE, {}, dir, options);
}
