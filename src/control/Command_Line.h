// SPDX-License-Identifier: Apache-2.0
// The command line of fare-settle: read, and acted on, before anything is printed, locked or
// written. Without arguments a run settles the working directory.
#pragma once

#include <string>

// What the command line asks of the run.
struct Command_Line {
  std::string directory;  // -C DIR: the batch directory; empty for the working directory
  std::string ledger;     // --ledger FILE: where to write the transfer ledger; empty for none
  std::string metrics;    // --metrics FILE: where to write the run's metrics; empty for none
  std::string date;       // --date YYYY-MM-DD: the business date; empty for the UTC day
  bool verify = false;    // --verify: re-prove the directory's outputs instead of settling it
  std::string sign_key;   // --sign-key FILE: the Ed25519 private key that signs the JSON report
  std::string trust_key;  // --trust-key FILE: with --verify, the public key the report must hold to
  std::string archive;    // --archive ROOT: where to keep the settled day; empty for nowhere
  int threads = 0;  // --threads N: the threads the batch steps use; 0 for every hardware thread
};

// The status the three steps below return when the run goes on.
constexpr int GO_ON = -1;

// Reads argv into *line. For --help or -h prints the usage on stdout, for --version the version,
// and returns EXIT_SETTLED. For anything else it cannot take (an unknown option, a missing or
// empty value, an argument) writes one line "fare-settle: PROBLEM; try 'fare-settle --help'" on
// stderr and returns EXIT_USAGE; so does --verify with --ledger or --sign-key, --trust-key without
// --verify, --verify with --archive, and (in a build without Ed25519) either key option, (in a
// build without zstd) --archive. Otherwise returns GO_ON.
int Read_Command_Line(int argc, char** argv, Command_Line* line) noexcept;

// Asks the run to archive its day when line->archive is given, before the batch directory is
// entered: a relative ROOT is taken from the directory the command was started in. Sets
// line->date to the business day when none was given, so that the run settles the day checked
// here. Returns GO_ON, or EXIT_USAGE after "fare-settle: --archive ROOT: REASON" on stderr (see
// Ask_For_Archive).
int Take_Archive_Root(Command_Line* line) noexcept;

// Makes line.directory the working directory when one is given. Returns GO_ON, or EXIT_USAGE
// after "fare-settle: DIR: cannot change to this directory: REASON" on stderr.
int Enter_Batch_Directory(const Command_Line& line) noexcept;

// Asks the run for the transfer ledger when line.ledger is given; a relative path is taken in the
// batch directory, so this follows Enter_Batch_Directory. Returns GO_ON, or EXIT_USAGE with one
// line on stderr when the path names one of the batch's own files in the batch directory, names a
// directory, or is too long to keep.
int Take_Ledger_Path(const Command_Line& line) noexcept;

// Asks the run for the metrics file when line.metrics is given, by its absolute path (a relative
// one is taken in the batch directory, so this follows Enter_Batch_Directory). Returns GO_ON, or
// EXIT_USAGE with one line on stderr when its directory does not exist, when it names a
// directory or one of the batch's own files, or is too long to keep.
int Take_Metrics_Path(const Command_Line& line) noexcept;
