// Runs a real executable as a child process that the test can work alongside, optionally under a
// limit on its address space.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Test_Support.h"

// Starts exe with args in dir, standard input empty, standard output and error into files in dir.
// When address_space_bytes is not 0, the child runs with RLIMIT_AS set to it. Returns the child's
// process id.
pid_t Start_Program(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& dir, long long address_space_bytes = 0);

// Waits for the child started in dir to end. Returns its exit status and both outputs.
Run_Result Wait_Program(pid_t pid, const std::string& dir);

// Kills and reaps the child when destroyed, unless it has already been reaped, so a test that
// stops early never leaves a child waiting on a FIFO.
struct Child_Reaper {
  pid_t pid;
  ~Child_Reaper();
};

// Returns true while the child has not ended (it is not reaped).
bool Program_Running(pid_t pid);

// Opens the FIFO at path for writing once the child has opened it for reading. Returns the
// descriptor, or -1 when the child ended first.
int Open_Fifo_When_Read(const std::string& path, pid_t child);
