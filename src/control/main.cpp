// fare-settle: waits for the terminal's go-ahead, settles one batch of payment files in the
// working directory and writes the operator totals. Exit status 0 for a complete run, 1 when the
// results could not be produced (the flag is then not set to 0 and both total files are empty),
// 3 when another run holds the directory's run lock (nothing is then printed on stdout or
// written).
#include <csignal>

#include "control/Directory_Lock.h"
#include "control/Exit_Status.h"
#include "control/Run_Settlement.h"

int main() {
#ifdef SIGPIPE
  // A write to a pipe nobody reads fails with an error that is reported, instead of a silent kill.
  // Should this fail, the default stays: only a console pipe closed early is affected.
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // Likewise a write beyond the file size limit.
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (int status = Take_Directory_Lock(); status != EXIT_SETTLED) return status;
  return Run_Settlement();
}
