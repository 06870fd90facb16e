// SPDX-License-Identifier: Apache-2.0
// Running the real executable with a fault shim preloaded, and the environment it needs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/Child_Process.h"

// Returns true in a build under AddressSanitizer.
bool Under_Address_Sanitizer();
// Returns true in a build under ThreadSanitizer.
bool Under_Thread_Sanitizer();

// The environment that preloads the shim library at path into a child: LD_PRELOAD, and under
// AddressSanitizer the option that lets the shim come before the sanitizer's runtime.
std::vector<std::pair<std::string, std::string>> Preload_Env(const std::string& path);
// Adds the shim library at path to env: after the libraries of env's LD_PRELOAD when it has one,
// else as Preload_Env does.
void Add_Preload(std::vector<std::pair<std::string, std::string>>* env, const std::string& path);

// One injected failure: the first read (kind "READ") or write ("WRITE") of file that goes past
// after bytes fails, a read with EIO, a write with ENOSPC.
struct Shim_Fault {
  const char* kind;
  std::string file;
  long long after;
};

// Runs fare-settle in dir, flag at 1, with the fault shim of f.kind preloaded.
// extra_env is put into the child's environment too.
Run_Result Run_Settle_With_Fault(
    const std::string& dir, const Shim_Fault& f,
    const std::vector<std::pair<std::string, std::string>>& extra_env = {});
