// SPDX-License-Identifier: Apache-2.0
// Usage error text for what getopt_long rejected.
#include "platform/Option_Problem.h"

#include <getopt.h>

std::string Option_Problem(int code, char* const argv[]) {
  if (optopt > 0 && optopt < FIRST_LONG_OPTION) {
    // A short option: optind may already point past its cluster, so it is named by its character.
    std::string name = std::string("-") + static_cast<char>(optopt);
    if (code == ':') return "option " + name + " needs a value";
    return "unknown option '" + name + "'";
  }
  // A long option always ends its argument: optind has moved past it.
  const std::string given = argv[optind - 1];
  const size_t equals = given.find('=');
  const std::string name = given.substr(0, equals);
  // optopt is 0 for an unknown name, the option's code for a known one.
  if (optopt == 0) return "unknown option '" + given + "'";
  if (equals != std::string::npos) return "option " + name + " takes no value";
  return "option " + name + " needs a value";
}
