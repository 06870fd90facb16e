// SPDX-License-Identifier: Apache-2.0
// The payment-file checks of --verify: each payment file as the run's report recorded it (present
// or missing, size, SHA-256) against what the re-settlement's digest thread found of it now.
#pragma once

#include <string>
#include <vector>

#include "batch/Batch_State.h"
#include "report/Verify_Report.h"

// Returns the entry of the report's files named name, or null when the report lists none.
const Reported_File* Find_Reported_File(const std::vector<Reported_File>& files,
                                        const std::string& name);

// Returns the verdict on one payment file: "matches" (the same bytes, or missing both times),
// "changed since the run (size A -> B)", "changed since the run (same size N, other SHA-256)",
// "missing since the run (size N at the run)" or "present since the run (missing at the run,
// size N now)". Sets *differs to whether it is anything but "matches".
std::string Payment_File_Verdict(const Reported_File& at_run, const File_Digest& now,
                                 bool* differs);
