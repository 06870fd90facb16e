// SPDX-License-Identifier: Apache-2.0
// The directory's run lock, reported for the user.
#include "control/Directory_Lock.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "batch/Batch_Files.h"
#include "control/Exit_Status.h"
#include "outputs/Metrics_File.h"
#include "platform/Diagnostics.h"
#include "platform/Run_Lock.h"

namespace {

int Take_And_Report() {
  Run_Lock_Result lock = Take_Run_Lock(LOCK_FILE_NAME);
  switch (lock.outcome) {
    case LOCK_TAKEN:
      return EXIT_SETTLED;
    case LOCK_HELD: {
      if (lock.held_by_readers) {
        Diagnose("a verification (--verify) is reading this directory; nothing was done");
        (void)Write_Lock_Refused_Metrics();
        return EXIT_LOCKED;
      }
      std::string holder = lock.holder_pid > 0
                               ? " (process " + std::to_string(lock.holder_pid) + ")"
                               : std::string();
      Diagnose("another run" + holder + " is settling this directory; nothing was done");
      (void)Write_Lock_Refused_Metrics();  // reported by it; the holder's status stands
      return EXIT_LOCKED;
    }
    case LOCK_FAILED:
      break;
  }
  Diagnose(std::string(LOCK_FILE_NAME) + ": cannot take the run lock: " + lock.reason +
           "; nothing was done");
  Note_Metrics_Start();
  (void)Write_Failed_Metrics(Lock_Failure_Kind(lock.reason));  // told by it; exit 1 either way
  return EXIT_FAILED;
}

}  // namespace

Run_Failure_Kind Lock_Failure_Kind(const std::string& reason) {
  if (reason == "not a regular file") return FAILED_LOCK_NOT_A_FILE;
  for (int error : {EACCES, EPERM, EROFS}) {
    if (reason == std::strerror(error)) return FAILED_LOCK_NOT_PERMITTED;
  }
  return FAILED_LOCK_ERROR;
}

int Take_Directory_Lock() noexcept {
  try {
    return Take_And_Report();
  } catch (...) {  // only memory running out: the lock was not taken, nothing was written
    Diagnose_Raw("out of memory; nothing was done");
    (void)Write_Failed_Metrics(FAILED_OUT_OF_MEMORY);
    return EXIT_FAILED;
  }
}
