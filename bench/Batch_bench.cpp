// SPDX-License-Identifier: Apache-2.0
// batch_bench: times the batch steps after the wait (loading, extraction, the ordinary sums,
// transfer settlement and the outputs) on generated batches, for the fast build and the literal
// build, at several thread counts of the worker pool (Fast/RECORDS/threads:N). Reports records and
// bytes per second and the seconds of each step per run; exits with status 1 when a run failed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Bench_Batch_Dir.h"
#include "Literal_Batch.h"
#include "batch/Batch_State.h"
#include "control/End_Process.h"
#include "control/Initiation_control.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "intake/HistoryData_Reader_Manager.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/Node_Pool.h"
#include "settlement/Normal_Bus_Process.h"
#include "settlement/Normal_Metro_Process.h"
#include "settlement/Transfer_Process.h"

namespace {

// The two steps in which the builds differ.
struct Build {
  void (*extraction)();
  void (*settlement)();
};

const Build FAST = {HistoryData_Reader_Manager, Transfer_Process};

// The literal build's two steps, ending the run the way the fast build's do when they fail.
void Literal_Extraction_Step() {
  if (!Literal_Extraction()) Fail_Run("literal extraction failed");
}
void Literal_Settlement_Step() {
  if (!Literal_Settlement(&Total_bus_fee, &Total_metro_fee)) Fail_Run("literal settlement failed");
}

// The oracle: the production loader, sums and outputs around the literal extraction and
// settlement. Quadratic in the records, so it runs only at small sizes.
const Build LITERAL = {Literal_Extraction_Step, Literal_Settlement_Step};

using Clock = std::chrono::steady_clock;

// Set when a run fails, so that the program's exit status shows it to CI.
bool Any_Run_Failed = false;

// Marks the run as failed with message.
void Fail_Benchmark(benchmark::State& state, const std::string& message) {
  Any_Run_Failed = true;
  state.SkipWithError(message.c_str());
}

// Returns the seconds from start to now.
double Seconds_Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sends standard output to /dev/null. Returns the descriptor that Restore_Stdout takes back, or
// -1 when output could not be redirected.
int Silence_Stdout() {
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
  if (null_fd >= 0) close(null_fd);
  return saved;
}

void Restore_Stdout(int saved) {
  std::fflush(stdout);
  if (saved < 0) return;
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

// Runs End_Process with its console block sent to /dev/null, so that only the benchmark's own
// report reaches standard output.
void Quiet_End_Process() {
  int saved = Silence_Stdout();
  try {
    End_Process();
  } catch (...) {
    Restore_Stdout(saved);
    throw;
  }
  Restore_Stdout(saved);
}

// One benchmark run: state.range(0) records on state.range(1) threads, each iteration a fresh batch
// from Start_Up on, in the batch's directory.
void Run_Batch(benchmark::State& state, Build build) {
  const Batch_Dir& batch = Batch_Of(state.range(0));
  Set_Thread_Count(static_cast<int>(state.range(1)));
  std::error_code ec;
  const std::filesystem::path old_cwd = std::filesystem::current_path(ec);
  if (ec || chdir(batch.path.c_str()) != 0) {
    Fail_Benchmark(state, "cannot enter " + batch.path);
    return;
  }
  double step[5] = {0, 0, 0, 0, 0};  // load, extract, sums, settle, outputs
  for (auto _ : state) {
    state.PauseTiming();
    Release_All_Nodes();  // the last iteration's records: each run starts from fresh memory
    Start_Up();
    state.ResumeTiming();
    try {
      Clock::time_point t = Clock::now();
      HistoryData_Reader_Interface();
      step[0] += Seconds_Since(t);
      t = Clock::now();
      build.extraction();
      step[1] += Seconds_Since(t);
      t = Clock::now();
      Normal_Bus_Process(&Total_bus_fee);
      Normal_Metro_Process(&Total_metro_fee);
      step[2] += Seconds_Since(t);
      t = Clock::now();
      build.settlement();
      step[3] += Seconds_Since(t);
      t = Clock::now();
      Quiet_End_Process();
      step[4] += Seconds_Since(t);
    } catch (const Run_Failure& failure) {
      Fail_Benchmark(state, failure.what());
      break;
    }
    benchmark::DoNotOptimize(Total_bus_fee);
    benchmark::DoNotOptimize(Total_metro_fee);
  }
  if (chdir(old_cwd.c_str()) != 0) Fail_Benchmark(state, "cannot return to " + old_cwd.string());
  const int64_t runs = state.iterations();
  state.SetItemsProcessed(runs * state.range(0));
  state.SetBytesProcessed(runs * static_cast<int64_t>(batch.bytes));
  const char* names[5] = {"load_s", "extract_s", "sums_s", "settle_s", "outputs_s"};
  for (int i = 0; i < 5; ++i) {
    state.counters[names[i]] = benchmark::Counter(step[i], benchmark::Counter::kAvgIterations);
  }
}

// One registered case: which build, how many records, how many runs, and whether it runs at every
// thread count of Thread_Counts() or on one thread only.
struct Case {
  const char* name;
  const Build* build;
  int64_t records;
  int iterations;
  bool every_thread_count;
};

// Few iterations: every run allocates its records anew, and the node pool does not shrink. Each
// size's batch is generated on its first use, so a filter that picks one size writes only that
// batch.
// The literal build's extraction, which dominates its time, runs on one thread.
const Case CASES[] = {
    {"Fast", &FAST, 10'000, 50, true},   {"Literal", &LITERAL, 10'000, 3, false},
    {"Fast", &FAST, 100'000, 10, true},  {"Literal", &LITERAL, 100'000, 1, false},
    {"Fast", &FAST, 1'000'000, 3, true}, {"Fast", &FAST, 10'000'000, 1, true},
};

// Returns the thread counts 1, 2, 4 and 8 below the hardware threads, and the hardware threads.
std::vector<int64_t> Thread_Counts() {
  const int64_t all = Hardware_Threads();
  std::vector<int64_t> counts;
  for (int64_t threads : {1, 2, 4, 8}) {
    if (threads < all) counts.push_back(threads);
  }
  counts.push_back(all);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int64_t> thread_counts = Thread_Counts();
  for (const Case& c : CASES) {
    const Build build = *c.build;
    benchmark::RegisterBenchmark(c.name,
                                 [build](benchmark::State& state) { Run_Batch(state, build); })
        ->ArgsProduct({{c.records}, c.every_thread_count ? thread_counts : std::vector<int64_t>{1}})
        ->ArgNames({"", "threads"})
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
