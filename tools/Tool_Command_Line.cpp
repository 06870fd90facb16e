// SPDX-License-Identifier: Apache-2.0
// The tools' command line on getopt_long, and the catch around their work.
#include "Tool_Command_Line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Fare_Version.h"
#include "platform/Option_Problem.h"

namespace {

enum Tool_Code { HELP_OPTION = FIRST_LONG_OPTION, VERSION_OPTION, FIRST_TOOL_OPTION };

// Prints text on stdout. Returns 0, or TOOL_FAILED after saying why it could not be written.
int Print(const char* program, const char* text) {
  bool written = std::fputs(text, stdout) >= 0;
  if (std::fflush(stdout) == 0 && written) return 0;
  // Nothing is left to tell if stderr fails as well.
  (void)std::fprintf(stderr, "%s: standard output: write failed: %s\n", program,
                     std::strerror(errno));
  return TOOL_FAILED;
}

// Returns getopt_long's table: --help, --version and line.options, each option i with the code
// FIRST_TOOL_OPTION + i.
std::vector<option> Long_Options(const Tool_Command_Line& line) {
  std::vector<option> long_options = {{"help", no_argument, nullptr, HELP_OPTION},
                                      {"version", no_argument, nullptr, VERSION_OPTION}};
  for (size_t i = 0; i < line.options.size(); ++i) {
    const Tool_Option& tool_option = line.options[i];
    long_options.push_back({tool_option.name,
                            tool_option.value != nullptr ? required_argument : no_argument, nullptr,
                            FIRST_TOOL_OPTION + static_cast<int>(i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});
  return long_options;
}

// Returns the problem with the arguments that are not options, or "" when they are one
// directory, which then goes to *line.dir; a missing required option comes next.
std::string Check_Arguments(const Tool_Command_Line& line, const std::vector<const char*>& args,
                            const std::vector<bool>& given) {
  if (args.empty()) return "the directory DIR is missing";
  if (args.size() > 1) {
    return std::string("unexpected argument '") + args[1] + "'; " + line.program +
           " takes one directory";
  }
  if (*args[0] == '\0') return "the directory name is empty";
  for (size_t i = 0; i < line.options.size(); ++i) {
    if (line.options[i].required && !given[i]) {
      return std::string("option --") + line.options[i].name + " is required";
    }
  }
  // Ready for a file name to be appended; DIR may end in either separator on Windows.
  *line.dir = args[0];
  if (line.dir->back() != '/' && line.dir->back() != '\\') *line.dir += '/';
  return "";
}

// Writes "PROGRAM: REASON" on stderr.
void Report_Failure(const char* program, const char* reason) {
  // Nothing is left to tell if stderr fails.
  (void)std::fprintf(stderr, "%s: %s\n", program, reason);
}

}  // namespace

int Tool_Usage_Error(const char* program, const std::string& problem, int usage_status) {
  // Nothing is left to tell if stderr fails.
  (void)std::fprintf(stderr, "%s: %s; try '%s --help'\n", program, problem.c_str(), program);
  return usage_status;
}

int Parse_Tool_Command_Line(const Tool_Command_Line& line, int argc, char** argv) {
  const std::vector<option> long_options = Long_Options(line);
  std::vector<bool> given(line.options.size(), false);
  std::vector<const char*> args;
  bool help = false, version = false;
  opterr = 0;  // its messages are replaced by the one-line usage errors
  optind = 1;
  // "-": an argument that is not an option comes back as code 1 where it stands, so DIR may come
  // before or after the options whatever POSIXLY_CORRECT says.
  for (int code; (code = getopt_long(argc, argv, "-:h", long_options.data(), nullptr)) != -1;) {
    if (code == 1) {
      args.push_back(optarg);
    } else if (code == 'h' || code == HELP_OPTION) {
      help = true;
    } else if (code == VERSION_OPTION) {
      version = true;
    } else if (code >= FIRST_TOOL_OPTION) {
      const size_t index = static_cast<size_t>(code - FIRST_TOOL_OPTION);
      const Tool_Option& tool_option = line.options[index];
      if (tool_option.flag != nullptr) {
        *tool_option.flag = true;
      } else if (given[index]) {
        return Tool_Usage_Error(line.program,
                                std::string("option --") + tool_option.name + " is given twice",
                                line.usage_status);
      } else {
        given[index] = true;
        *tool_option.value = optarg;
      }
    } else {
      return Tool_Usage_Error(line.program, Option_Problem(code, argv, long_options.data()),
                              line.usage_status);
    }
  }
  if (help) return Print(line.program, line.help);
  if (version) {
    return Print(
        line.program,
        (std::string(line.program) + " " FARE_VERSION_TEXT "\n" FARE_COPYRIGHT_TEXT).c_str());
  }
  for (int i = optind; i < argc; ++i) args.push_back(argv[i]);  // those after "--"
  std::string problem = Check_Arguments(line, args, given);
  if (!problem.empty()) return Tool_Usage_Error(line.program, problem, line.usage_status);
  return TOOL_GO_ON;
}

int Run_Tool(const char* program, int (*tool)(int, char**), int argc, char** argv) noexcept {
  try {
    return tool(argc, argv);
  } catch (const std::bad_alloc&) {
    Report_Failure(program, "out of memory");
  } catch (const std::exception& error) {
    Report_Failure(program, error.what());
  } catch (...) {
    Report_Failure(program, "an unknown exception ended the run");
  }
  return TOOL_FAILED;
}
