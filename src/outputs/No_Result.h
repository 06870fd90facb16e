// SPDX-License-Identifier: Apache-2.0
// What a run that cannot produce its result leaves behind: both total files empty and a short
// failure report, so that no earlier run's figures pass for this run's.
#pragma once

// Writes "fare-settle: REASON" on stderr. When the wait has ended (the batch had begun), also
// empties both total files, and the transfer ledger when one is asked for, where they exist (or
// removes one that cannot be emptied; one that can be neither is named on stderr and in the
// failure report as still holding its old figures), and replaces "Settlement_Report.txt" by a
// failure report that gives the reason, and "Settlement_Report.json" by {"format": 1, "status":
// "failed", "failure_reason": REASON} and "Settlement_Report.html" by the failure page, or removes
// any of them when even that cannot be written; "Settlement_Report.sig" is removed. Before the wait
// nothing is touched. Allocates nothing and never throws, so it serves when memory has run out.
void Leave_No_Result(const char* reason, bool wait_ended) noexcept;
