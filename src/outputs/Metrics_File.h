// SPDX-License-Identifier: Apache-2.0
// The metrics file (--metrics FILE): the last run's outcome and figures in the Prometheus text
// format, for node_exporter's textfile collector. Written whole to a temporary file beside FILE
// and renamed over it, so the collector never reads half a file; a link in FILE's place is
// refused, never followed nor written through.
#pragma once

#include <cstddef>

// The longest metrics path kept, with its terminating zero.
constexpr size_t METRICS_PATH_CAPACITY = 4096;

// Why a run ended without settling its batch, as the label reason="..." of
// fare_settle_run_failure_reason gives it.
enum Run_Failure_Kind {
  FAILED_NO_RESULT,           // "no_result": the batch failed, its report says why
  FAILED_OUT_OF_MEMORY,       // "out_of_memory": the batch ran out of memory
  FAILED_LOCK_NOT_A_FILE,     // "lock_not_a_regular_file": a directory, a link... at the lock
  FAILED_LOCK_NOT_PERMITTED,  // "lock_not_permitted": the lock may not be made or written
  FAILED_LOCK_ERROR,          // "lock_error": the lock could not be taken for another reason
  RUN_FAILURE_KIND_COUNT
};

// Asks every following run to write its metrics to path (absolute, or relative to the working
// directory of the run); an empty path asks for none. Returns false, asking nothing, when the
// path does not fit.
bool Ask_For_Metrics(const char* path);

// Returns the metrics path asked for, or nullptr.
const char* Metrics_Path() noexcept;

// Notes the start of a run, for its duration.
void Note_Metrics_Start() noexcept;

// The three writes below do nothing and return true when no metrics were asked for. Each
// allocates nothing, so a run out of memory can still tell its monitoring, and returns false
// after one line on stderr when FILE could not be replaced. Every file keeps the time of the last
// refusal that FILE held.

// Writes the metrics of a run that settled its batch: the status of Counts (settled, or settled
// with warnings), the totals and the run's figures; now is the last success.
bool Write_Settled_Metrics() noexcept;

// Writes the metrics of a run that failed for the reason kind: the failed status and that reason,
// no figures, and the last success that FILE held.
bool Write_Failed_Metrics(Run_Failure_Kind kind) noexcept;

// Notes in FILE that a run was refused because another run or a verification holds the lock:
// sets fare_settle_lock_refused_timestamp_seconds to now and keeps the rest of FILE, the status
// being the holder's to write.
bool Write_Lock_Refused_Metrics() noexcept;
