// SPDX-License-Identifier: Apache-2.0
// Runs one whole batch inside the test process, on a chosen disk, with its console output captured.
#pragma once

#include <string>

class Disk;

struct Batch_Outcome {
  bool failed = false;  // the run failed and left no result (or said less than it should)
  int exit_status = 0;  // what main would exit with
  std::string failure;  // its message
  std::string out;      // standard output
  std::string err;      // standard error
};

// Resets the batch (Reset_Batch), puts disk in The_Disk's place and runs Run_Settlement in the
// working directory, as main does (a failure is reported on the captured stderr and withdraws the
// results). Returns how it ended; The_Disk is the real disk again afterwards.
Batch_Outcome Run_Batch_In_Process(Disk* disk);
