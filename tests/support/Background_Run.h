// Runs one of the real executables in the background, so a test can look at its working directory
// and act as the terminal while it waits.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Test_Support.h"

class Background_Run {
 public:
  // Starts exe with args in directory dir, standard input empty, standard output and error into
  // files of dir named ".bg-stdout-*" and ".bg-stderr-*", distinct for every run.
  Background_Run(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& dir);
  // Kills the program when it is still running, and removes the output files.
  ~Background_Run();
  Background_Run(const Background_Run&) = delete;
  Background_Run& operator=(const Background_Run&) = delete;

  // Returns true when the program has ended (it is then reaped).
  bool Exited();
  // Returns what the program has written to standard output so far.
  std::string Output_So_Far() const;
  // Waits until the program ends, at most limit_seconds; kills it when it is still running then.
  // Returns its exit status and both outputs; exit_status is -1 when it had to be killed.
  Run_Result Finish(int limit_seconds);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string out_path_;
  std::string err_path_;
};
