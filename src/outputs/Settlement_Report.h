// SPDX-License-Identifier: Apache-2.0
// "Settlement_Report.txt" and "Settlement_Report.json": the control figures of the run, so an
// operator can check every total, and whether the run settled, with or without warnings.
#pragma once

#include <string>

#include "batch/Batch_State.h"

// Notes the finish time, then writes the text report and the JSON report from Counts and the
// totals, each synced; the JSON report's bytes are also appended to *json_copy when it is not
// null. Throws Run_Failure when either cannot be written.
void Write_Settlement_Report(std::string* json_copy = nullptr);

// Writes "Settlement_Report.txt" alone. Throws Run_Failure when it cannot be written.
void Write_Settlement_Text();
