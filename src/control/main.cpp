// SPDX-License-Identifier: Apache-2.0
// fare-settle: waits for the terminal's go-ahead, settles one batch of payment files in the
// working directory (or the directory of -C) and writes the operator totals; with --verify it
// re-proves a settled directory's outputs instead, and with --audit every day of an archive. The
// exit statuses are those of control/Exit_Status.h; --help lists the options.
#include <csignal>

#include "control/Archive_Option.h"
#ifdef FARE_HAVE_ARCHIVE
#include "control/Audit.h"
#include "control/Audit_Command_Line.h"
#endif
#include "control/Command_Line.h"
#include "control/Directory_Lock.h"
#include "control/Exit_Status.h"
#include "control/Initiation_control.h"
#include "control/Key_Files.h"
#include "control/Output_Paths.h"
#include "control/Run_Settlement.h"
#include "control/Verify.h"
#include "platform/Worker_Pool.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A write to a pipe nobody reads fails with an error that is reported, instead of a silent kill.
  // Should this fail, the default stays: only a console pipe closed early is affected.
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // Likewise a write beyond the file size limit.
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef FARE_HAVE_ARCHIVE
  // --audit has a command line of its own and never settles or locks a batch directory.
  if (Is_Audit_Command(argc, argv)) return Audit_Archive(argc, argv);
#endif
  Command_Line line;
  int status = Read_Command_Line(argc, argv, &line);
  // The keys are taken where the command was started, before -C is entered.
  if (status == GO_ON) status = Take_Keys(line);
  if (status == GO_ON) status = Take_Archive_Root(&line);
  if (status == GO_ON) status = Enter_Batch_Directory(line);
  if (line.threads != 0) Set_Thread_Count(line.threads);
  // --verify only reads the directory: it takes no run lock of its own and never waits.
  if (status == GO_ON && line.verify) return Verify_Directory(Trusted_Key(), line.date);
  if (status == GO_ON) status = Take_Ledger_Path(line);
  if (status == GO_ON) status = Take_Metrics_Path(line);
  Business_Date_Given = line.date;
  if (status != GO_ON) return status;
  // Nothing has been printed or written yet: the lock comes first.
  if (status = Take_Directory_Lock(); status != EXIT_SETTLED) return status;
  status = Run_Settlement();
  return status == EXIT_SETTLED && Metrics_Refused() ? EXIT_SETTLED_NOT_TOLD : status;
}
