// SPDX-License-Identifier: Apache-2.0
// one_card_bench: times transfer settlement of one card with many records and repeated tags
// (all equal, descending with one repeat, random with many repeats; distinct tags for
// comparison), read back from a generated "trans_history.txt", for the fast build and, at the
// sizes it can reach, the literal build. A literal run checks that both builds give the same
// totals and that Sort_Group gives the literal sort's row order; exits with status 1 when a run
// failed or differed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Literal_Batch.h"
#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "control/Initiation_control.h"
#include "platform/Diagnostics.h"
#include "records/Node_Pool.h"
#include "settlement/Transfer_Process.h"

namespace {

enum Pattern { ALL_EQUAL, DESCENDING_ONE_REPEAT, RANDOM_MANY_REPEATS, DISTINCT };

const char* const PATTERN_NAMES[] = {"AllEqual", "DescendingOneRepeat", "RandomManyRepeats",
                                     "Distinct"};

// Returns the tags of one card's rows records in file order.
std::vector<int32_t> Tags_Of(Pattern pattern, int64_t rows) {
  std::mt19937_64 random(static_cast<uint64_t>(rows));
  std::vector<int32_t> tags(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    int64_t tag = 7;
    if (pattern == DESCENDING_ONE_REPEAT) tag = i == rows / 2 ? rows - i + 1 : rows - i;
    if (pattern == RANDOM_MANY_REPEATS) tag = static_cast<int64_t>(random() % (rows / 10 + 1));
    if (pattern == DISTINCT) tag = i;
    tags[static_cast<size_t>(i)] = static_cast<int32_t>(tag);
  }
  if (pattern == DISTINCT) std::shuffle(tags.begin(), tags.end(), random);
  return tags;
}

// The temporary directory holding one "trans_history.txt" per case; removed at exit.
struct Bench_Root {
  std::filesystem::path root;
  std::map<std::pair<int, int64_t>, std::string> files;

  ~Bench_Root() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

Bench_Root& The_Root() {
  static Bench_Root root;
  return root;
}

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "one_card_bench: %s\n", message.c_str());
  std::exit(1);
}

// Returns the directory whose "trans_history.txt" holds one card's rows records in pattern,
// writing it on first use. Fees are 1 to 1000 Won, modes bus and metro at random.
const std::string& Card_Dir(Pattern pattern, int64_t rows) {
  Bench_Root& root = The_Root();
  auto found = root.files.find({pattern, rows});
  if (found != root.files.end()) return found->second;
  if (root.root.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "one_card_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) Die("cannot create a directory under " + name);
    root.root = name;
  }
  std::string dir =
      (root.root / (std::string(PATTERN_NAMES[pattern]) + "_" + std::to_string(rows))).string();
  std::filesystem::create_directory(dir);
  std::mt19937_64 random(static_cast<uint64_t>(rows) + 1);
  std::string text;
  for (int32_t tag : Tags_Of(pattern, rows)) {
    text += std::to_string(tag) + ',' + std::to_string(random() % 2) + ",0," +
            std::to_string(1 + random() % 1000) + ",CARD1\n";
  }
  std::string path = dir + "/" + TRANS_HISTORY_FILE;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    Die("cannot write " + path);
  }
  return root.files[{pattern, rows}] = dir;
}

bool Any_Run_Failed = false;

void Fail_Benchmark(benchmark::State& state, const std::string& message) {
  Any_Run_Failed = true;
  state.SkipWithError(message.c_str());
}

// Settles the card's file once with the fast build (literal = false) or the literal build and
// returns the two totals.
std::pair<int64_t, int64_t> Settle_Once(int64_t rows, bool literal) {
  Release_All_Nodes();
  Start_Up();
  Counts.transfer_records = rows;  // as extraction would have set it
  if (literal) {
    if (!Literal_Settlement(&Total_bus_fee, &Total_metro_fee))
      Fail_Run("literal settlement failed");
  } else {
    Transfer_Process();
  }
  return {Total_bus_fee, Total_metro_fee};
}

// Returns "" when Sort_Group orders the pattern's table as the literal sort does, else where not.
std::string Order_Difference(Pattern pattern, int64_t rows) {
  Arr table;
  int32_t place = 0;
  for (int32_t tag : Tags_Of(pattern, rows)) table.push_back({tag, 0, place++});
  Arr literal = table;
  Sort_Group(&table);
  Literal_Sort(&literal);
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].fee != literal[i].fee) return "row " + std::to_string(i) + " differs";
  }
  return "";
}

// One run: state.range(1) rows of pattern state.range(0), each iteration a fresh read-back and
// settlement. The literal build is checked against the fast one on the same file.
void Run_Card(benchmark::State& state, bool literal) {
  auto pattern = static_cast<Pattern>(state.range(0));
  const int64_t rows = state.range(1);
  const std::string& dir = Card_Dir(pattern, rows);
  std::error_code ec;
  const std::filesystem::path old_cwd = std::filesystem::current_path(ec);
  if (ec || chdir(dir.c_str()) != 0) return Fail_Benchmark(state, "cannot enter " + dir);
  std::pair<int64_t, int64_t> totals;
  try {
    for (auto _ : state) totals = Settle_Once(rows, literal);
    if (literal && Settle_Once(rows, false) != totals) {
      Fail_Benchmark(state, "the fast build's totals differ from the literal build's");
    }
  } catch (const Run_Failure& failure) {
    Fail_Benchmark(state, failure.what());
  }
  if (chdir(old_cwd.c_str()) != 0) Fail_Benchmark(state, "cannot return to " + old_cwd.string());
  if (literal) {
    std::string difference = Order_Difference(pattern, rows);
    if (!difference.empty()) Fail_Benchmark(state, "Sort_Group's order: " + difference);
  }
  state.SetLabel(PATTERN_NAMES[pattern]);
  state.SetItemsProcessed(state.iterations() * rows);
}

struct Case {
  bool literal;
  Pattern pattern;
  int64_t rows;
  int iterations;
};

// The literal build only where it ends within seconds: its exchange sort is quadratic.
const Case CASES[] = {
    {false, ALL_EQUAL, 200'000, 5},
    {false, ALL_EQUAL, 1'000'000, 3},
    {false, DESCENDING_ONE_REPEAT, 200'000, 5},
    {false, DESCENDING_ONE_REPEAT, 1'000'000, 3},
    {false, RANDOM_MANY_REPEATS, 200'000, 5},
    {false, RANDOM_MANY_REPEATS, 1'000'000, 3},
    {false, DISTINCT, 1'000'000, 3},
    {true, ALL_EQUAL, 20'000, 1},
    {true, DESCENDING_ONE_REPEAT, 20'000, 1},
    {true, RANDOM_MANY_REPEATS, 20'000, 1},
    {true, DISTINCT, 20'000, 1},
    {true, ALL_EQUAL, 200'000, 1},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : CASES) {
    const bool literal = c.literal;
    benchmark::RegisterBenchmark(literal ? "Literal" : "Fast",
                                 [literal](benchmark::State& state) { Run_Card(state, literal); })
        ->Args({c.pattern, c.rows})
        ->Iterations(c.iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Any_Run_Failed ? 1 : 0;
}
