// "Settlement_Report.txt": the control figures of the run, so an operator can check every total.
#pragma once

// Writes the report from Counts and the totals, synced. Throws Run_Failure when it cannot be
// written.
void Write_Settlement_Report();
