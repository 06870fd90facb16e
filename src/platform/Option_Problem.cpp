// SPDX-License-Identifier: Apache-2.0
// Usage error text for what getopt_long rejected.
#include "platform/Option_Problem.h"

#include <getopt.h>

#include <vector>

namespace {

// Returns the long options that name (without "--") abbreviates, "--" put in front of each.
std::vector<std::string> Candidates(const std::string& name, const option* long_options) {
  std::vector<std::string> candidates;
  for (const option* o = long_options; o->name != nullptr; ++o) {
    if (std::string(o->name).rfind(name, 0) == 0) candidates.push_back(std::string("--") + o->name);
  }
  return candidates;
}

// Returns "option 'GIVEN' is ambiguous: --a, --b or --c".
std::string Ambiguous(const std::string& given, const std::vector<std::string>& candidates) {
  std::string problem = "option '" + given + "' is ambiguous: ";
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) problem += i + 1 == candidates.size() ? " or " : ", ";
    problem += candidates[i];
  }
  return problem;
}

}  // namespace

std::string Option_Problem(int code, char* const argv[], const option* long_options) {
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
  // optopt is 0 for an unknown or ambiguous name, the option's code for a known one.
  if (optopt == 0) {
    std::vector<std::string> candidates =
        name.size() > 2 ? Candidates(name.substr(2), long_options) : std::vector<std::string>();
    if (candidates.size() > 1) return Ambiguous(name, candidates);
    return "unknown option '" + given + "'";
  }
  if (equals != std::string::npos) return "option " + name + " takes no value";
  return "option " + name + " needs a value";
}
