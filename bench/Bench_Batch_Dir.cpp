// SPDX-License-Identifier: Apache-2.0
// Batches generated with fare-gen under one temporary directory.
#include "Bench_Batch_Dir.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "batch/Batch_Files.h"

extern char** environ;

namespace {

constexpr char BENCH_SEED[] = "7";

// The temporary root with one subdirectory per record count; removed with everything in it at
// exit.
struct Batch_Root {
  std::filesystem::path root;
  std::map<int64_t, Batch_Dir> batches;

  ~Batch_Root() {
    if (root.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Batch_Root& The_Root() {
  static Batch_Root root;
  return root;
}

// Reports message on stderr and ends the program with status 1 (the batches are still removed).
[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "batch_bench: %s\n", message.c_str());
  std::exit(1);
}

// Runs fare-gen DIR --records N --seed S. Returns its exit status, or -1 when it cannot start.
int Run_Fare_Gen(const std::string& dir, int64_t records) {
  std::string count = std::to_string(records);
  char* argv[] = {const_cast<char*>(FARE_GEN_PATH),
                  const_cast<char*>(dir.c_str()),
                  const_cast<char*>("--records"),
                  const_cast<char*>(count.c_str()),
                  const_cast<char*>("--seed"),
                  const_cast<char*>(BENCH_SEED),
                  nullptr};
  // fare-gen's summary goes to stderr, so standard output holds only the benchmark report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid;
  int spawned = posix_spawn(&pid, FARE_GEN_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const Batch_Dir& Batch_Of(int64_t records) {
  Batch_Root& root = The_Root();
  auto found = root.batches.find(records);
  if (found != root.batches.end()) return found->second;
  if (root.root.empty()) {
    std::error_code tmp_ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(tmp_ec);
    if (tmp_ec) Die("no temporary directory: " + tmp_ec.message());
    std::string pattern = (tmp / "fare-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Die("cannot create a directory under " + pattern);
    root.root = pattern;
  }
  std::string leaf = "r";
  leaf += std::to_string(records);
  std::filesystem::path dir = root.root / leaf;
  std::error_code ec;
  std::filesystem::create_directory(dir, ec);
  if (ec) Die(dir.string() + ": " + ec.message());
  int status = Run_Fare_Gen(dir.string(), records);
  if (status != 0) {
    Die(std::string(FARE_GEN_PATH) + " failed with status " + std::to_string(status) + " for " +
        dir.string());
  }
  Batch_Dir batch;
  batch.path = dir.string();
  for (const char* name : PAYMENT_FILES) {
    uint64_t size = std::filesystem::file_size(dir / name, ec);
    if (ec) Die((dir / name).string() + ": " + ec.message());
    batch.bytes += size;
  }
  return root.batches.emplace(records, batch).first->second;
}
