// SPDX-License-Identifier: Apache-2.0
// The command line shared by fare-gen and fare-terminal, on getopt_long: one directory and long
// options in any order; --help and --version on stdout with exit status 0; any other problem as
// one line "PROGRAM: PROBLEM; try 'PROGRAM --help'" on stderr with the tool's usage status.
#pragma once

#include <string>
#include <vector>

// The status for going on after Parse_Tool_Command_Line.
constexpr int TOOL_GO_ON = -1;

// The status for a failure that is not a usage error: a write to stdout, or memory, failed.
constexpr int TOOL_FAILED = 1;

// One long option of a tool: one with a value stores it in *value, a flag sets *flag.
struct Tool_Option {
  const char* name;    // without the leading "--"
  std::string* value;  // receives the value; nullptr for a flag
  bool* flag;          // set to true when the flag is given; nullptr for an option with a value
  bool required;       // an option with a value that must be given
};

// What a tool takes on its command line.
struct Tool_Command_Line {
  const char* program;               // the name used in its messages
  const char* help;                  // the whole text printed for --help
  int usage_status;                  // the exit status of a usage error
  std::vector<Tool_Option> options;  // besides --help, -h and --version
  std::string* dir;  // receives DIR, the one argument (not empty), ending in '/' or '\\'
};

// Parses argv: an option with a value may be given once, "--name VALUE" or "--name=VALUE".
// Returns TOOL_GO_ON; 0 after printing the help or the version; TOOL_FAILED when that cannot be
// written; line.usage_status after writing the usage error.
int Parse_Tool_Command_Line(const Tool_Command_Line& line, int argc, char** argv);

// Writes "PROGRAM: PROBLEM; try 'PROGRAM --help'" on stderr and returns usage_status.
int Tool_Usage_Error(const char* program, const std::string& problem, int usage_status);

// Runs tool(argc, argv) and returns its status. An exception that escapes it (memory ran out) is
// reported as "PROGRAM: REASON" on stderr and returns TOOL_FAILED.
int Run_Tool(const char* program, int (*tool)(int, char**), int argc, char** argv) noexcept;
