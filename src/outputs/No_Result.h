// SPDX-License-Identifier: Apache-2.0
// What a run that cannot produce its result leaves behind: both total files empty and a short
// failure report, so that no earlier run's figures pass for this run's.
#pragma once

// Writes "fare-settle: REASON" on stderr. When the wait has ended (the batch had begun), also
// empties both total files, and the transfer ledger when one is asked for, where they exist (or
// removes one that cannot be emptied; one that can be neither is named on stderr and in the
// failure report as still holding its old figures), and replaces "Settlement_Report.txt",
// "Settlement_Report.json" and "Settlement_Report.html" by failure reports that give the
// reason, the run block of Counts.run (the directory cut after 1,024 bytes) with the moment of
// the failure as its end, and each result file's fate, or removes any of them when even that
// cannot be written; "Settlement_Report.sig" is removed. Before the wait nothing is touched.
// Allocates nothing and never throws, so it serves when memory has run out.
void Leave_No_Result(const char* reason, bool wait_ended) noexcept;
