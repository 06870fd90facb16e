// SPDX-License-Identifier: Apache-2.0
// Runs one of the real executables as a child process: started with its arguments in a working
// directory, standard input empty, its outputs kept outside that directory; always reaped, and
// killed first when the test is done with it before it ends, so no test leaves a child behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct Run_Result {
  int exit_status = -1;  // 128 plus the signal for a killed child; -1 when it outlived its limit
  std::string out;       // standard output
  std::string err;       // standard error
};

struct Child_Options {
  long long address_space_bytes = 0;  // when not 0, the child's RLIMIT_AS
  // Set in the child's environment only, over what the test process has.
  std::vector<std::pair<std::string, std::string>> env;
  // When set, standard output goes to this file (for example /dev/full) instead of a private one,
  // and the test is not shown it (Run_Result::out stays empty).
  std::string stdout_path;
  // fare-settle only: when false, No_Sleep_Shim is preloaded and its pauses between polls of the
  // flag return at once; a test of the wait, or of a run that must still be waiting while the
  // test acts, sets it.
  bool real_sleep = false;
};

// Options for a fare-settle that must really pause between its polls of the flag.
Child_Options Real_Sleep();

// Far above what any run of the suite takes, so that a run that hangs fails its test instead.
constexpr int CHILD_LIMIT_SECONDS = 120;

class Child_Process {
 public:
  // Starts exe with args in directory dir. Standard output and error go to files of a private
  // temporary directory, removed on destruction.
  Child_Process(const std::string& exe, const std::vector<std::string>& args,
                const std::string& dir, const Child_Options& options = {});
  // Kills the child when it is still running, reaps it and removes its output files.
  ~Child_Process();
  Child_Process(const Child_Process&) = delete;
  Child_Process& operator=(const Child_Process&) = delete;

  pid_t Pid() const { return pid_; }
  // Returns true while the child has not ended; an ended child is reaped.
  bool Running();
  // Returns what the child has written to standard output so far.
  std::string Output_So_Far() const;
  // Waits until the child ends, at most limit_seconds, and kills it when it is still running
  // then. Returns its exit status (-1 when it had to be killed) and both outputs.
  Run_Result Wait(int limit_seconds = CHILD_LIMIT_SECONDS);
  // Kills the child and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string out_dir_;
  bool own_stdout_ = true;  // standard output goes to a private file, shown to the test
  std::string out_path_;
  std::string err_path_;
};

// Runs exe with args in dir to its end, at most CHILD_LIMIT_SECONDS. Returns its exit status and
// both outputs.
Run_Result Run_Program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& dir, const Child_Options& options = {});

// Writes the go-ahead "1" into dir's flag and runs fare-settle in dir.
Run_Result Run_Settle(const std::string& dir, const Child_Options& options = {});
