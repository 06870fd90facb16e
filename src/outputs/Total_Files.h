// SPDX-License-Identifier: Apache-2.0
// The two operator total files, each "LASTTAG,OPERATOR,TOTAL" with no line end, synced to stable
// storage, so that a total survives a crash once the flag says the run is complete.
#pragma once

// Writes "Total_Bus_Data.txt" as "LASTTAG,1,TOTAL" from bus_LastTag and Total_bus_fee. Throws
// Run_Failure on any write, sync or close error.
void Bus_Company_Interface();

// Writes "Total_Metro_Data.txt" as "LASTTAG,0,TOTAL", likewise.
void Metro_Company_Interface();
