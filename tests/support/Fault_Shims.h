// Running the real executable with a fault shim preloaded, and the environment it needs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Test_Support.h"

// Sets environment variables for the programs the test starts; puts the old values back.
class Scoped_Env {
 public:
  explicit Scoped_Env(const std::vector<std::pair<std::string, std::string>>& vars);
  ~Scoped_Env();
  Scoped_Env(const Scoped_Env&) = delete;
  Scoped_Env& operator=(const Scoped_Env&) = delete;

 private:
  struct Saved {
    std::string name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Returns true in a build under AddressSanitizer.
bool Under_Address_Sanitizer();

// One injected failure: the first read (kind "READ") or write ("WRITE") of file that goes past
// after bytes fails, a read with EIO, a write with ENOSPC.
struct Shim_Fault {
  const char* kind;
  std::string file;
  long long after;
};

// Runs fare-settle in dir, flag at 1, with the fault shim of f.kind preloaded.
Run_Result Run_Settle_With_Fault(const std::string& dir, const Shim_Fault& f);
