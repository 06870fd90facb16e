// "Settlement_Report.txt": the control figures of the run, so an operator can check every total.
#pragma once

inline constexpr char REPORT_FILE[] = "Settlement_Report.txt";

// Writes the report from Counts and the totals, synced. Throws Run_Failure when it cannot be
// written.
void Write_Settlement_Report();
