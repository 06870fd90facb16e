// The command line handling shared by fare-gen and fare-terminal, on CLI11: --help and --version
// on stdout with exit status 0, any other problem as one line on stderr with the usage status.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "Fare_Version.h"

// The status for continuing after Parse_Tool_Command_Line.
constexpr int TOOL_GO_ON = -1;

// Writes "PROGRAM: PROBLEM; try 'PROGRAM --help'" on stderr and returns usage_status.
inline int Tool_Usage_Error(const std::string& program, const std::string& problem,
                            int usage_status) {
  std::fprintf(stderr, "%s: %s; try '%s --help'\n", program.c_str(), problem.c_str(),
               program.c_str());
  return usage_status;
}

// Adds the --version flag to app and parses argv. Returns TOOL_GO_ON, 0 after printing the help
// or the version, or usage_status after reporting the problem in one line.
inline int Parse_Tool_Command_Line(CLI::App* app, int argc, char** argv, int usage_status) {
  const std::string program = app->get_name();
  app->set_help_flag("-h,--help", "print this help and exit");
  app->set_version_flag("--version", program + " " + FARE_VERSION_TEXT,
                        "print the version and exit");
  try {
    app->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app->help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    std::string problem;
    for (char c : std::string(error.what())) problem += c == '\n' ? ' ' : c;
    return Tool_Usage_Error(program, problem, usage_status);
  }
  return TOOL_GO_ON;
}
