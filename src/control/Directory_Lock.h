// SPDX-License-Identifier: Apache-2.0
// One run at a time in the working directory: the run lock on "fare-settle.lock", taken before
// the run prints or writes anything and held until the process ends.
#pragma once

// Takes the directory's run lock. Returns EXIT_SETTLED (0) when it is taken. Otherwise reports on
// stderr and returns EXIT_LOCKED when another run holds it, or EXIT_FAILED when it cannot be taken
// (the file name and the reason are reported); no file has been written then.
int Take_Directory_Lock() noexcept;
