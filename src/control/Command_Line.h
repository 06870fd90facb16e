// SPDX-License-Identifier: Apache-2.0
// The command line of fare-settle: read, and acted on, before anything is printed, locked or
// written. Without arguments a run settles the working directory.
#pragma once

#include <string>

// What the command line asks of the run.
struct Command_Line {
  bool help = false;      // -h, --help: print the usage
  bool version = false;   // --version: print the version
  std::string directory;  // -C DIR: the batch directory; empty for the working directory
  std::string ledger;     // --ledger FILE: where to write the transfer ledger; empty for none
  std::string metrics;    // --metrics FILE: where to write the run's metrics; empty for none
  // --date DAY, as YYYY-MM-DD (yesterday and today made local days): the business date (--verify:
  // the one the report must give); empty for the UTC day the run starts (--verify: any)
  std::string date;
  bool verify = false;    // --verify: re-prove the directory's outputs instead of settling it
  std::string sign_key;   // --sign-key FILE: the Ed25519 private key that signs the JSON report
  std::string trust_key;  // --trust-key FILE: with --verify, the public key the report must hold to
  std::string archive;    // --archive ROOT: where to keep the settled day; empty for nowhere
  int threads = 0;  // --threads N: the threads the batch steps use; 0 for every hardware thread
};

// The status the steps of main return when the run goes on.
constexpr int GO_ON = -1;

// Reads argv into *line. For --help or -h prints the usage on stdout, for --version the version,
// and returns EXIT_SETTLED. For anything else it cannot take (an unknown or ambiguous option, a
// missing or empty value, an argument) writes one line "fare-settle: PROBLEM; try 'fare-settle
// --help'" on stderr and returns EXIT_USAGE; so does --verify with --ledger, --metrics or
// --sign-key, --verify with --archive, --trust-key without --verify, (in a build without Ed25519)
// either key option and (in a build without zstd) --archive. Otherwise returns GO_ON.
int Read_Command_Line(int argc, char** argv, Command_Line* line) noexcept;

// Makes line.directory the working directory when one is given. Returns GO_ON, or EXIT_USAGE
// after "fare-settle: DIR: cannot change to this directory: REASON" on stderr.
int Enter_Batch_Directory(const Command_Line& line) noexcept;
