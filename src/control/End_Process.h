// SPDX-License-Identifier: Apache-2.0
// The result outputs: one total file per operator, the flag back to 0 for the terminal, and the
// result block on the console, in this order. Each output runs only when the one before succeeded.
#pragma once

#include "outputs/Settlement_Json.h"  // Write_Report_Page
#include "outputs/Total_Files.h"      // Bus_Company_Interface, Metro_Company_Interface

// Writes both total files, the settlement report, the transfer ledger when one is asked for, the
// flag and the console block. Throws
// Run_Failure when a file or the flag cannot be written, without printing the block; the run's
// failure path (Leave_No_Result) then empties both total files.
void End_Process();

// Sets the flag to the single character 0. Throws Run_Failure when it cannot be written.
void Terminal_Interface();

// Prints "-Result-", "Bus: N Won" and "Metro: N Won".
void Display_Interface();
