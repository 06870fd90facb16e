// SPDX-License-Identifier: Apache-2.0
// Generated payment batches for the benchmarks: one directory per record count, written once by
// fare-gen and removed when the program exits.
#pragma once

#include <cstdint>
#include <string>

struct Batch_Dir {
  std::string path;    // absolute path of the directory holding the six payment files
  uint64_t bytes = 0;  // total size of the six payment files
};

// Returns the directory of a batch of `records` records (fixed seed), generating it on first
// use. Ends the program with a message on stderr when fare-gen fails.
const Batch_Dir& Batch_Of(int64_t records);
