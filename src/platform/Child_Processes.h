// SPDX-License-Identifier: Apache-2.0
// Runs copies of this program as child processes, several at once, and collects what each wrote
// on its standard output and error (POSIX only; the audit's one process per archived day).
#pragma once

#include <functional>
#include <string>
#include <vector>

// One child's run: its arguments (after the program's name), then its exit status (128 plus the
// signal for a killed child) and its standard output and error, joined in the order written.
struct Child_Run {
  std::vector<std::string> args;
  int exit_status = -1;
  std::string output;
};

// Returns the path of the running program's executable. Throws Run_Failure when it is unknown.
std::string Own_Executable();

// Runs exe once for each element of runs, at most at_once at a time, standard input from
// /dev/null, and fills in each one's exit status and output. done(i) is called on this thread as
// child i ends. Throws Run_Failure when a child cannot be started.
void Run_Children(const std::string& exe, std::vector<Child_Run>* runs, int at_once,
                  const std::function<void(size_t)>& done);
