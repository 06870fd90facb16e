// SPDX-License-Identifier: Apache-2.0
// One run at a time in the working directory: the run lock on "fare-settle.lock", taken before
// the run prints or writes anything and held until the process ends.
#pragma once

#include <string>

#include "outputs/Metrics_File.h"

// Takes the directory's run lock. Returns EXIT_SETTLED (0) when it is taken. Otherwise reports on
// stderr and returns EXIT_LOCKED when another run holds it, or EXIT_FAILED when it cannot be taken
// (the file name and the reason are reported); no file of the batch has been written then. The
// metrics file, when asked for, gets the failed status with the lock's reason, or for a lock held
// the time of the refusal.
int Take_Directory_Lock() noexcept;

// Returns the metrics' reason for a lock that could not be taken, from the reason Take_Run_Lock
// gave: not a regular file, not permitted (EACCES, EPERM, EROFS: a read-only directory), or
// another error.
Run_Failure_Kind Lock_Failure_Kind(const std::string& reason);
