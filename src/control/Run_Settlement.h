// SPDX-License-Identifier: Apache-2.0
// One settlement run as the program makes it: the batch, and on any failure the withdrawal of its
// results, so that a run either settles or leaves no result.
#pragma once

// Builds the batch state (Start_Up) and runs Initiation_Control. When anything fails (a
// Run_Failure, memory running out, any other exception) the failure is reported and the results
// withdrawn by Leave_No_Result. Either way the metrics file is written when asked for. Returns
// EXIT_SETTLED, EXIT_FAILED, or EXIT_SETTLED_NOT_TOLD when the batch settled but a console write
// or the metrics file failed.
int Run_Settlement() noexcept;

// Returns the reason the last Run_Settlement failed, or "" when it settled.
const char* Failure_Reason() noexcept;
