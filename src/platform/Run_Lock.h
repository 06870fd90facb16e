// An exclusive advisory lock on a file, held by the process until it ends: one run at a time in a
// directory. The lock dies with its process, so a killed run never blocks the next one.
#pragma once

#include <string>

enum Run_Lock_Outcome {
  LOCK_TAKEN,   // this process now holds the lock, and its id is in the file
  LOCK_HELD,    // another process holds the lock; the file was only read
  LOCK_FAILED,  // the lock could not be taken for another reason (see reason)
};

struct Run_Lock_Result {
  Run_Lock_Outcome outcome = LOCK_FAILED;
  // LOCK_HELD: the holder's process id as it wrote it in the file, or 0 when the file names none.
  long long holder_pid = 0;
  // LOCK_FAILED: why, in the system's words (or "not a regular file").
  std::string reason;
};

// Tries, without blocking, to take the exclusive lock on path, creating the file when missing.
// A path that is not a regular file (a directory, a symbolic link, a device, a pipe) is refused.
// When the lock is taken, the file is rewritten to hold this process's id in decimal and a line
// feed, and the file stays open and locked until the process ends: it is never unlocked. When the
// lock is held by another process, the file is read to name the holder and nothing is written.
Run_Lock_Result Take_Run_Lock(const std::string& path);
