// Environment and fault shims for the real executable.
#include "support/Fault_Shims.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

Scoped_Env::Scoped_Env(const std::vector<std::pair<std::string, std::string>>& vars) {
  for (const auto& [name, value] : vars) {
    const char* old = getenv(name.c_str());
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name.c_str(), value.c_str(), 1);
  }
}

Scoped_Env::~Scoped_Env() {
  for (const Saved& s : saved_) {
    if (s.was_set) {
      setenv(s.name.c_str(), s.value.c_str(), 1);
    } else {
      unsetenv(s.name.c_str());
    }
  }
}

bool Under_Address_Sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Runs fare-settle in dir, flag at 1, with the fault shim of f.kind preloaded.
Run_Result Run_Settle_With_Fault(const std::string& dir, const Shim_Fault& f) {
  std::string shim = std::string(f.kind) == "READ" ? FARE_READ_FAULT_SHIM : FARE_WRITE_FAULT_SHIM;
  std::string prefix = std::string("FARE_SHIM_") + f.kind + "_FAIL_";
  std::vector<std::pair<std::string, std::string>> vars = {
      {"LD_PRELOAD", shim},
      {prefix + "PATH", (fs::canonical(dir) / f.file).string()},
      {prefix + "AFTER", std::to_string(f.after)},
  };
  // The sanitizer runtime wants to come first among the libraries; the shim only adds a symbol.
  if (Under_Address_Sanitizer()) {
    const char* old = getenv("ASAN_OPTIONS");
    vars.emplace_back("ASAN_OPTIONS",
                      std::string(old != nullptr ? old : "") + ":verify_asan_link_order=0");
  }
  Scoped_Env env(vars);
  return Run_Settle(dir);
}
