// SPDX-License-Identifier: Apache-2.0
// The paths of the outputs a run writes besides its batch, --ledger and --metrics: one check of
// both, taken after -C is entered (a relative path is taken in the batch directory), before the
// wait.
#pragma once

#include "control/Command_Line.h"

// Asks the run for the transfer ledger when line.ledger is given. The ledger is part of the day's
// proof: returns EXIT_USAGE with one line on stderr when its path is not fit for it
// (Output_Path_Problem), or is too long to keep; otherwise GO_ON.
int Take_Ledger_Path(const Command_Line& line) noexcept;

// Asks the run for the metrics file when line.metrics is given, by the path as given (never
// resolved: that would follow a link). Monitoring never stops payment: a path that is not fit for
// it is one warning on stderr, no metrics are written, and Metrics_Refused() is true. Returns
// GO_ON, or EXIT_FAILED when memory ran out.
int Take_Metrics_Path(const Command_Line& line) noexcept;

// Returns true when Take_Metrics_Path refused the metrics path: a settled run then exits with
// EXIT_SETTLED_NOT_TOLD, as when the metrics file cannot be replaced.
bool Metrics_Refused() noexcept;
