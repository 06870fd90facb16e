// SPDX-License-Identifier: Apache-2.0
// --verify's check of every figure of the three reports: the text report, the JSON report and the
// page are rendered again from the re-settlement, with the run's own identity (version, times,
// go-ahead poll) and payment file digests taken from the report on disk, and compared with the
// files on disk byte for byte.
#pragma once

#include <string>

#include "platform/Disk.h"
#include "platform/Memory_Overlay_Disk.h"
#include "report/Verify_Report.h"

// One report's verdict: "matches", or where it first differs.
struct Report_Verdict {
  const char* name;
  std::string verdict;
  bool differs = false;
};

// Renders the three reports of the re-settlement in Counts and the totals into overlay, as the run
// would have with report's identity and digests, and compares each with the file on disk byte for
// byte; an archived day written in another format than this version's has its JSON report
// compared figure by figure and the other two not at all.
// Throws Run_Failure when a file on disk exists but cannot be read.
void Check_Report_Figures(Disk* disk, Memory_Overlay_Disk* overlay, const Run_Report& report,
                          Report_Verdict verdicts[3]);
