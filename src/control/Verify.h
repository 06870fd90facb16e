// fare-settle --verify: settles the batch directory again in memory with the run's own steps and
// compares the result with the outputs on disk, and the payment files with the report's record.
#pragma once

// Verifies the working directory. Prints one line per check on stdout, then "verified" or
// "NOT verified: N differences". Returns EXIT_SETTLED when everything matches, EXIT_DIFFERS when
// anything differs, EXIT_LOCKED at once when a run holds the directory, and EXIT_FAILED, with the
// reason on stderr, when it cannot verify: no report of a settled run, a report of a failed run,
// or a file that cannot be read. Writes no file and never reads the flag.
int Verify_Directory() noexcept;
