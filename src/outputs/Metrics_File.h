// SPDX-License-Identifier: Apache-2.0
// The metrics file (--metrics FILE): the last run's outcome and figures in the Prometheus text
// format, for node_exporter's textfile collector. Written whole to a temporary file in FILE's
// directory and renamed over FILE, so the collector never reads half a file.
#pragma once

#include <cstddef>

// The longest metrics path kept, with its terminating zero.
constexpr size_t METRICS_PATH_CAPACITY = 4096;

// Asks every following run to write its metrics to path (absolute, or relative to the working
// directory of the run); an empty path asks for none. Returns false, asking nothing, when the
// path does not fit.
bool Ask_For_Metrics(const char* path);

// Returns the metrics path asked for, or nullptr.
const char* Metrics_Path() noexcept;

// Notes the start of a run, for its duration.
void Note_Metrics_Start() noexcept;

// Writes the metrics of the run that just ended, when they were asked for: settled true gives the
// status of Counts (settled, or settled with warnings), the totals and the run's figures, and
// makes now the last success; settled false gives the failed status and no figures, keeping the
// last success that FILE held. Allocates nothing, so a run out of memory can still tell its
// monitoring. Returns false after one line on stderr when FILE could not be replaced.
bool Write_Metrics(bool settled) noexcept;
