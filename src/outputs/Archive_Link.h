// SPDX-License-Identifier: Apache-2.0
// What the run's archive entry puts in the JSON report and the metrics file.
#pragma once

#include <string>

// The link of the run's entry, as the JSON report gives it.
struct Archive_Link {
  std::string entry;            // "DAY" or "DAY.N"
  std::string previous;         // the entry before it; empty for none
  std::string previous_sha256;  // the SHA-256 of its Settlement_Report.json; empty for none
  long long history_size = 0;   // trans_history.txt, which the entry leaves out
  std::string history_sha256;
};

// What the metrics file says of the archive after a settled run.
struct Archive_Figures {
  long long free_bytes = -1;          // free bytes of ROOT's file system; -1 unknown
  long long newest_day_seconds = -1;  // the newest entry's day, 00:00 UTC, in Unix seconds
};
