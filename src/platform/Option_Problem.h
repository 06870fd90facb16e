// SPDX-License-Identifier: Apache-2.0
// The C library's getopt_long as the programs use it: what it rejected, put into the words of a
// one-line usage error, the same on glibc and on mingw-w64, whose getopt_long differ in the code
// they return for a value given to a flag.
#pragma once

#include <string>

struct option;

// The first code a long option may return. Codes from here up are never an option character, so
// a rejected long option is told from a rejected short one by optopt alone.
constexpr int FIRST_LONG_OPTION = 256;

// Returns the problem for what getopt_long just rejected (code '?' or ':', with opterr 0 and an
// option string that begins with ':'): "unknown option '-x'", "unknown option '--name=v'",
// "option '--ver' is ambiguous: --verify or --version" (a prefix of more than one of
// long_options, the table getopt_long was given), "option -C needs a value", "option --name needs
// a value" or "option --name takes no value". Reads optind and optopt; every long option's code
// must be FIRST_LONG_OPTION or more.
std::string Option_Problem(int code, char* const argv[], const option* long_options);
