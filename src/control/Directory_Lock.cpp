// SPDX-License-Identifier: Apache-2.0
// The directory's run lock, reported for the user.
#include "control/Directory_Lock.h"

#include <string>

#include "batch/Batch_Files.h"
#include "control/Exit_Status.h"
#include "platform/Diagnostics.h"
#include "platform/Run_Lock.h"

namespace {

// Takes the run lock and turns its outcome into an exit status, with one message on stderr
// whenever the lock was not obtained. Take_Directory_Lock calls it and catches what building those
// messages may throw, so its own caller sees only a status.
int Take_And_Report() {
  Run_Lock_Result lock = Take_Run_Lock(LOCK_FILE_NAME);
  switch (lock.outcome) {
    case LOCK_TAKEN:
      return EXIT_SETTLED;
    case LOCK_HELD: {
      if (lock.held_by_readers) {
        Diagnose("a verification (--verify) is reading this directory; nothing was done");
        return EXIT_LOCKED;
      }
      // The process number is named only when it is positive; otherwise the message reads "another
      // run is settling this directory".
      std::string holder = lock.holder_pid > 0
                               ? " (process " + std::to_string(lock.holder_pid) + ")"
                               : std::string();
      Diagnose("another run" + holder + " is settling this directory; nothing was done");
      return EXIT_LOCKED;
    }
    case LOCK_FAILED:
      // Leaves the switch for the failure report below, which gives the lock's own reason.
      break;
  }
  Diagnose(std::string(LOCK_FILE_NAME) + ": cannot take the run lock: " + lock.reason +
           "; nothing was done");
  return EXIT_FAILED;
}

}  // namespace

int Take_Directory_Lock() noexcept {
  try {
    return Take_And_Report();
  } catch (...) {  // only memory running out: the lock was not taken, nothing was written
    Diagnose_Raw("out of memory; nothing was done");
    return EXIT_FAILED;
  }
}
