// SPDX-License-Identifier: Apache-2.0
// The command line of fare-settle --audit: the archive, the trusted keys with their days, the
// period, the statement file and the number of days audited at once.
#pragma once

#include <string>
#include <vector>

// --trust-key FILE[@FROM..TO]: a public key and the days (YYYY-MM-DD, inclusive; empty for no
// bound) it signed.
struct Trusted_Key_Option {
  std::string path;
  std::string from, to;
};

struct Audit_Line {
  std::string root;  // --audit ROOT
  std::vector<Trusted_Key_Option> keys;
  std::string from, to;   // --from DAY, --to DAY; empty for no bound
  std::string statement;  // --statement FILE; empty for none
  int threads = 0;        // --threads N: days audited at once; 0 for every hardware thread
};

// Returns true when text is a day of the calendar written YYYY-MM-DD.
bool Is_Audit_Day(const char* text);

// Returns true when argv asks for --audit, which has a command line of its own.
bool Is_Audit_Command(int argc, char** argv);

// Reads argv into *line. Returns -1 to go on; EXIT_SETTLED after printing the help (for --help or
// -h anywhere, "--audit --help" too); EXIT_USAGE
// after one line "fare-settle: PROBLEM; try 'fare-settle --audit --help'" on stderr for anything it
// cannot take (an unknown option, a missing value, a day that is not YYYY-MM-DD, FROM after TO).
int Read_Audit_Line(int argc, char** argv, Audit_Line* line) noexcept;
