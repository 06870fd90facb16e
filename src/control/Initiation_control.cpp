// SPDX-License-Identifier: Apache-2.0
// Start-up, the terminal handshake and the batch sequence.
#include "control/Initiation_control.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "Fare_Version.h"
#include "batch/Batch_State.h"
#include "control/End_Process.h"
#include "control/Flag_File.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "intake/HistoryData_Reader_Manager.h"
#include "intake/Records_Ahead.h"
#include "outputs/Archive.h"
#include "platform/Diagnostics.h"
#include "platform/Fault_Ahead.h"
#include "platform/Sleep.h"
#include "platform/Utc_Time.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "settlement/Normal_Bus_Process.h"
#include "settlement/Normal_Metro_Process.h"
#include "settlement/Transfer_Process.h"

bool Wait_Ended = false;
std::string Business_Date_Given;

void Start_Up() {
  Wait_Ended = false;
  Init_List(&B_header, &B_tailer);
  Init_List(&M1_header, &M1_tailer);
  Init_List(&M2_header, &M2_tailer);
  Init_List(&M3_header, &M3_tailer);
  Init_List(&M4_header, &M4_tailer);
  Init_List(&M5_header, &M5_tailer);
  Init_List(&T_header, &T_tailer);
  Total_bus_fee = 0;
  Total_metro_fee = 0;
  bus_LastTag = 0;
  metro_LastTag = 0;
  Counts = Batch_Counts{};
  Counts.run.version = FARE_VERSION_TEXT;
  Counts.run.started = Utc_Now_Iso8601();
  Counts.run.business_date =
      Business_Date_Given.empty() ? Counts.run.started.substr(0, 10) : Business_Date_Given;
  std::error_code error;
  Counts.run.directory = std::filesystem::current_path(error).string();
}

void Initiation_Control() {
  StandBy();
  StartProcess();
}

void StandBy() {
  int last_value = 0;
  int polls = 0;
  std::puts("wait");
  Flush_Stdout();
  // While the run waits, the memory the records will take is faulted in on threads of its own, so
  // that loading, after the go-ahead, does not stop on every fresh page.
  Fault_Ahead ahead;
  try {
    if (Fault_Ahead::Supported()) ahead.Start(Set_Aside_For_Payment_Files(), Thread_Count());
  } catch (const std::bad_alloc&) {
    // Memory is short: the pages are faulted in as the records fill them.
  }
  while (last_value != 1 && polls < POLL_LIMIT) {
    Sleep_Ms(POLL_INTERVAL_MS);
    Read_Flag(&last_value);  // a missing or unreadable flag is simply not ready
    ++polls;
    // A go-ahead already given is seen at the first poll; only a run that has to wait says so.
    if (polls == 1 && last_value != 1 && polls < POLL_LIMIT) {
      Diagnose("waiting up to " + std::to_string(POLL_LIMIT * POLL_INTERVAL_MS / 1000) +
               " s for the go-ahead in " + Flag_Path());
    }
  }
  ahead.Stop();
  Wait_Ended = true;
  if (last_value == 1) {
    Counts.run.go_ahead_poll = polls;
  } else {
    Counts.run.go_ahead_poll = 0;
    Add_Warning(-1, WARN_GO_AHEAD_NOT_RECEIVED, 0);
    Diagnose("no go-ahead in " + Flag_Path() + " after " + std::to_string(polls) +
             " polls; settling the batch anyway");
  }
  std::string error;
  if (!Write_Flag('1', &error)) Diagnose(error);
}

void StartProcess() {
  Begin_Archive();
  Settle_Batch();
  Name_Archive_Entry();
  End_Process();
}

void Settle_Batch() {
  HistoryData_Reader_Interface();
  HistoryData_Reader_Manager();
  Normal_Bus_Process(&Total_bus_fee);
  Normal_Metro_Process(&Total_metro_fee);
  Transfer_Process();
}
