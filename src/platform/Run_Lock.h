// SPDX-License-Identifier: Apache-2.0
// An exclusive advisory lock on a file, held by the process until it ends: one run at a time in a
// directory. The lock dies with its process, so a killed run never blocks the next one. A shared
// try of the same lock lets a reader of the directory (--verify) keep out of a run's way.
#pragma once

#include <string>

enum Run_Lock_Outcome {
  LOCK_TAKEN,   // this process now holds the lock, and its id is in the file
  LOCK_HELD,    // another process holds the lock; the file was only read
  LOCK_FAILED,  // the lock could not be taken for another reason (see reason)
};

struct Run_Lock_Result {
  Run_Lock_Outcome outcome = LOCK_FAILED;
  // LOCK_HELD: the holder's process id as it wrote it in the file, or 0 when the file names none
  // (or when readers hold it: the id is then that of an earlier holder, and not given).
  long long holder_pid = 0;
  // LOCK_HELD: true when readers (Try_Shared_Run_Lock) hold the lock, not a run.
  bool held_by_readers = false;
  // LOCK_FAILED: why, in the system's words (or "not a regular file").
  std::string reason;
};

// Tries, without blocking, to take the exclusive lock on path, creating the file when missing.
// A path that is not a regular file (a directory, a symbolic link, a device, a pipe), or that is
// one with another name too (a hard link), is refused.
// When the lock is taken, the file is rewritten to hold this process's id in decimal and a line
// feed, and the file stays open and locked until the process ends: it is never unlocked. When the
// lock is held by another process, the file is read to name the holder and nothing is written.
Run_Lock_Result Take_Run_Lock(const std::string& path);

enum Shared_Lock_Outcome {
  SHARED_TAKEN,    // no run holds the lock; this process shares it until it ends
  SHARED_NO_FILE,  // there is no lock file, so no run holds the lock
  SHARED_HELD,     // a process holds the lock exclusively: a run is at work
  SHARED_FAILED,   // the lock could not be tried for another reason (see reason)
};

struct Shared_Lock_Result {
  Shared_Lock_Outcome outcome = SHARED_FAILED;
  // SHARED_HELD: the holder's process id as it wrote it in the file, or 0 when the file names none.
  long long holder_pid = 0;
  // SHARED_FAILED: why, in the system's words (or "not a regular file").
  std::string reason;
};

// Tries, without blocking, to take a shared lock on the same file and byte range as Take_Run_Lock.
// Opens path for reading only and never creates, writes or cuts it, so it works in a read-only
// directory. A path that is not a regular file is refused. A shared lock that is taken stays until
// the process ends, so no run can start writing while this process reads the directory.
Shared_Lock_Result Try_Shared_Run_Lock(const std::string& path);
