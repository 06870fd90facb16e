// fare-settle: waits for the terminal's go-ahead, settles one batch of payment files in the
// working directory and writes the operator totals. Exit status 0 for a complete run, 1 when the
// results could not be produced (the flag is then not set to 0), 3 when another run holds the
// directory's run lock (nothing is then printed on stdout or written).
#include <csignal>
#include <new>

#include "control/Diagnostics.h"
#include "control/Directory_Lock.h"
#include "control/Exit_Status.h"
#include "control/Initiation_control.h"

int main() {
#ifdef SIGPIPE
  // A write to a pipe nobody reads fails with an error that is reported, instead of a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // Likewise a write beyond the file size limit.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (int status = Take_Directory_Lock(); status != EXIT_SETTLED) return status;
  try {
    Start_Up();
    Initiation_Control();
  } catch (const Run_Failure& failure) {
    Diagnose(failure.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Diagnose("out of memory; no result is written");
    return 1;
  }
  return EXIT_SETTLED;
}
