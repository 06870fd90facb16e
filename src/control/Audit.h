// SPDX-License-Identifier: Apache-2.0
// fare-settle --audit ROOT: proves every archived day in ROOT (its signature, its re-settlement
// in a child process of its own, its link to the entry before it) and prints the period's
// statement.
#pragma once

// Runs the audit argv asks for. Prints one line per entry on stdout (what holds, or each problem
// naming the entry), then the statement, ending "audited: N days" or "NOT audited: M problems".
// Returns EXIT_SETTLED, EXIT_DIFFERS (a difference or a broken link), EXIT_UNSIGNED (a signature
// that does not hold for a key trusted for its day; it wins over EXIT_DIFFERS), EXIT_USAGE for a
// command line it cannot take or a ROOT that is not a directory, or EXIT_FAILED with the reason on
// stderr when the audit cannot be made.
int Audit_Archive(int argc, char** argv) noexcept;
