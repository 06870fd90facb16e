// SPDX-License-Identifier: Apache-2.0
// Environment and fault shims for the real executable.
#include "support/Fault_Shims.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

// Builds the environment that loads a shim library into a child and tells it which fault to
// inject. Preload_Env makes a fresh list, Add_Preload extends an existing one, and
// Run_Settle_With_Fault joins the first with the fault's path and byte count before it calls
// Run_Settle. The sanitizer checks are settled at compile time.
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

bool Under_Thread_Sanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

std::vector<std::pair<std::string, std::string>> Preload_Env(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> vars = {{"LD_PRELOAD", path}};
  // The sanitizer runtime wants to come first among the libraries; a shim only adds symbols.
  if (Under_Address_Sanitizer()) {
    const char* old = getenv("ASAN_OPTIONS");
    // Put after the inherited options, so that this setting wins over an earlier one of the same
    // name.
    vars.emplace_back("ASAN_OPTIONS",
                      std::string(old != nullptr ? old : "") + ":verify_asan_link_order=0");
  }
  return vars;
}

void Add_Preload(std::vector<std::pair<std::string, std::string>>* env, const std::string& path) {
  for (auto& [name, value] : *env) {
    if (name == "LD_PRELOAD") {
      // LD_PRELOAD is searched in list order: "a.so" becomes "a.so:b.so", and a symbol that both
      // define comes from a.so.
      value += ":" + path;
      return;
    }
  }
  for (auto& var : Preload_Env(path)) env->push_back(std::move(var));
}

Run_Result Run_Settle_With_Fault(
    const std::string& dir, const Shim_Fault& f,
    const std::vector<std::pair<std::string, std::string>>& extra_env) {
  std::string shim = std::string(f.kind) == "READ" ? FARE_READ_FAULT_SHIM : FARE_WRITE_FAULT_SHIM;
  // Kind "WRITE" gives FARE_SHIM_WRITE_FAIL_PATH and FARE_SHIM_WRITE_FAIL_AFTER.
  std::string prefix = std::string("FARE_SHIM_") + f.kind + "_FAIL_";
  Child_Options options;
  options.env = Preload_Env(shim);
  // Only dir must exist here, as canonical throws otherwise; the file may still be created by the
  // run.
  options.env.emplace_back(prefix + "PATH", (fs::canonical(dir) / f.file).string());
  options.env.emplace_back(prefix + "AFTER", std::to_string(f.after));
  options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
  return Run_Settle(dir, options);
}
