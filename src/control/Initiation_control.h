// SPDX-License-Identifier: Apache-2.0
// The run's spine: the wait for the terminal's go-ahead, then the batch steps in their fixed order.
#pragma once

#include <string>

#include "batch/Batch_State.h"  // POLL_INTERVAL_MS, POLL_LIMIT

// True once the wait for the go-ahead has ended: from then on a failed run must withdraw its
// results. Start_Up sets it false.
extern bool Wait_Ended;

// The business date --date gave (YYYY-MM-DD), or empty for the UTC day the run starts.
extern std::string Business_Date_Given;

// Creates the seven empty lists (B, M1 to M5, T), sets the four result integers to 0, clears the
// counts and notes the run's start time, business date and directory (a run starts here, right
// after main takes the run lock).
void Start_Up();

// Runs StandBy, then StartProcess.
void Initiation_Control();

// First ends the run (Run_Failure) when the flag is a link the run would refuse to write
// (Check_Flag_Name), before anything is printed or written. Prints "wait", then polls the flag once
// per interval until it reads 1 or POLL_LIMIT polls are made, and writes the single character 1 to
// it in either case. A failed flag write is reported and the batch goes on. Notes the poll that saw
// the go-ahead, or a run warning when none did. When the first poll sees no go-ahead, one line on
// stderr says where and how long the run waits; when the last does not either, one more says that
// the batch is settled without it.
void StandBy();

// Runs the batch steps in order: Settle_Batch, then the result outputs (End_Process). Throws
// Run_Failure when a step cannot complete.
void StartProcess();

// The steps that settle the batch in its lists and totals, in their fixed order, each to
// completion: loading (HistoryData_Reader_Interface), transfer extraction
// (HistoryData_Reader_Manager), the two ordinary sums (Normal_Bus_Process, Normal_Metro_Process)
// and transfer settlement (Transfer_Process). The run and --verify's re-settlement both run them.
// Throws Run_Failure when a step cannot complete.
void Settle_Batch();
