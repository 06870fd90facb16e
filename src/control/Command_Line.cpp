// SPDX-License-Identifier: Apache-2.0
// Reading fare-settle's command line with the C library's getopt_long, from one table of the
// options and one of the rules on how they combine; entering the batch directory.
#include "control/Command_Line.h"

#include <getopt.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Fare_Version.h"
#include "control/Exit_Status.h"
#include "control/Help_Text.h"
#include "platform/Diagnostics.h"
#include "platform/Ed25519.h"
#include "platform/Local_Day.h"
#include "platform/Option_Problem.h"
#include "platform/Zstd_File.h"

namespace fs = std::filesystem;

namespace {

// Writes "fare-settle: PROBLEM; try 'fare-settle --help'" on stderr and returns EXIT_USAGE.
int Usage_Error(const std::string& problem) {
  Diagnose(problem + "; try 'fare-settle --help'");
  return EXIT_USAGE;
}

// Prints text on stdout. Returns EXIT_SETTLED, or EXIT_FAILED after one line on stderr saying why
// it cannot be written.
int Print(const char* text) {
  bool written = std::fputs(text, stdout) >= 0;
  if (std::fflush(stdout) == 0 && written) return EXIT_SETTLED;
  Diagnose(std::string("standard output: write failed: ") + std::strerror(errno));
  return EXIT_FAILED;
}

constexpr int MAX_THREADS_OPTION = 256;

// Returns the thread count text gives: digits only, 1 to MAX_THREADS_OPTION; 0 for anything else.
int Thread_Count_Of(const char* text) {
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = n * 10 + (*c - '0');
    if (n > MAX_THREADS_OPTION) return 0;
  }
  return n;
}

// Returns true when text is a day of the calendar written YYYY-MM-DD.
bool Is_Calendar_Date(const char* text) {
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int y = std::atoi(text), m = std::atoi(text + 5), d = std::atoi(text + 8);
  using namespace std::chrono;
  return year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)))
      .ok();
}

// Returns the day text names: YYYY-MM-DD as it is, yesterday and today as the local calendar
// gives them; "" for anything else.
std::string Day_Of(const char* text) {
  if (std::strcmp(text, "yesterday") == 0) return Local_Day(-1);
  if (std::strcmp(text, "today") == 0) return Local_Day(0);
  return Is_Calendar_Date(text) ? std::string(text) : std::string();
}

// What an option takes: nothing (a flag), a file or directory name, a thread count or a day.
enum Value_Kind { FLAG, NAME, THREADS, DAY };

// One option: its names and where its value goes in Command_Line. Every option but a flag may be
// given once.
struct Option_Row {
  char short_name;        // 0 for none
  const char* long_name;  // without "--"; nullptr for none
  Value_Kind kind;
  bool Command_Line::*flag;         // FLAG: set to true
  std::string Command_Line::*text;  // NAME and DAY: the value
  const char* noun;                 // NAME: what it names, for "needs a file name"
};

const Option_Row OPTIONS[] = {
    {'h', "help", FLAG, &Command_Line::help, nullptr, nullptr},
    {0, "version", FLAG, &Command_Line::version, nullptr, nullptr},
    {'C', nullptr, NAME, nullptr, &Command_Line::directory, "directory"},
    {0, "threads", THREADS, nullptr, nullptr, nullptr},
    {0, "ledger", NAME, nullptr, &Command_Line::ledger, "file"},
    {0, "metrics", NAME, nullptr, &Command_Line::metrics, "file"},
    {0, "date", DAY, nullptr, &Command_Line::date, nullptr},
    {0, "sign-key", NAME, nullptr, &Command_Line::sign_key, "file"},
    {0, "verify", FLAG, &Command_Line::verify, nullptr, nullptr},
    {0, "trust-key", NAME, nullptr, &Command_Line::trust_key, "file"},
    {0, "archive", NAME, nullptr, &Command_Line::archive, "directory"},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// How two options combine: option cannot be given with other, or (needs) only with it.
struct Combination_Rule {
  const char* option;
  const char* other;
  bool needs;
};

const Combination_Rule RULES[] = {
    {"verify", "ledger", false},  {"verify", "metrics", false},  {"verify", "sign-key", false},
    {"verify", "archive", false}, {"trust-key", "verify", true},
};

// Returns the option as the command line spells it: "--ledger", "-C".
std::string Spelled(const Option_Row& row) {
  return row.long_name != nullptr ? std::string("--") + row.long_name
                                  : std::string("-") + row.short_name;
}

// Returns the index of the option with long name name.
int Index_Of(const char* name) {
  for (int i = 0; i < OPTION_COUNT; ++i) {
    if (OPTIONS[i].long_name != nullptr && std::strcmp(OPTIONS[i].long_name, name) == 0) return i;
  }
  return -1;
}

// Takes value for the option row into *line. Returns "" or the problem.
std::string Take_Value(const Option_Row& row, const char* value, Command_Line* line) {
  const std::string option = "option " + Spelled(row);
  switch (row.kind) {
    case FLAG:
      line->*row.flag = true;
      return "";
    case NAME:
      if (*value == '\0') return option + " needs a " + row.noun + " name, not an empty one";
      line->*row.text = value;
      return "";
    case THREADS:
      line->threads = Thread_Count_Of(value);
      if (line->threads != 0) return "";
      return option + " needs a whole number from 1 to " + std::to_string(MAX_THREADS_OPTION) +
             ", not '" + value + "'";
    case DAY:
      line->*row.text = Day_Of(value);
      if (!(line->*row.text).empty()) return "";
      return option + " needs a day as YYYY-MM-DD, yesterday or today, not '" + value + "'";
  }
  return "";
}

// Returns getopt_long's tables: the short options ("+:hC:") and the long ones, option i with the
// code FIRST_LONG_OPTION + i.
std::string Short_Options(std::vector<option>* long_options) {
  // "+": stop at the first argument that is not an option, so that it is reported.
  std::string short_options = "+:";
  for (int i = 0; i < OPTION_COUNT; ++i) {
    const Option_Row& row = OPTIONS[i];
    int has_arg = row.kind == FLAG ? no_argument : required_argument;
    if (row.short_name != 0) short_options += std::string(1, row.short_name) + (has_arg ? ":" : "");
    if (row.long_name != nullptr) {
      long_options->push_back({row.long_name, has_arg, nullptr, FIRST_LONG_OPTION + i});
    }
  }
  long_options->push_back({nullptr, 0, nullptr, 0});
  return short_options;
}

// Returns the index of the option getopt_long returned code for, or -1 for a rejected one.
int Row_Of(int code) {
  if (code >= FIRST_LONG_OPTION) return code - FIRST_LONG_OPTION;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    if (code != '?' && code != ':' && OPTIONS[i].short_name == code) return i;
  }
  return -1;
}

// Returns the first broken rule of RULES for the options given, as the usage error's problem.
std::string Combination_Problem(const std::vector<bool>& given) {
  for (const Combination_Rule& rule : RULES) {
    bool option = given[static_cast<size_t>(Index_Of(rule.option))];
    bool other = given[static_cast<size_t>(Index_Of(rule.other))];
    if (option && rule.needs && !other) {
      return std::string("option --") + rule.option + " needs --" + rule.other;
    }
    if (option && !rule.needs && other) {
      return std::string("options --") + rule.option + " and --" + rule.other +
             " cannot be combined";
    }
  }
  return "";
}

// Reads argv into *line; returns GO_ON, or the exit status once the help, the version or a usage
// error is printed. Every option is a row of OPTIONS and every rule on how they combine a row of
// RULES; an error anywhere wins over --help and --version.
int Parse(int argc, char** argv, Command_Line* line) {
  std::vector<option> long_options;
  const std::string short_options = Short_Options(&long_options);
  std::vector<bool> given(OPTION_COUNT, false);
  opterr = 0;  // its messages are replaced by the one-line usage errors
  optind = 1;
  for (int code; (code = getopt_long(argc, argv, short_options.c_str(), long_options.data(),
                                     nullptr)) != -1;) {
    int i = Row_Of(code);
    if (i < 0) return Usage_Error(Option_Problem(code, argv, long_options.data()));
    const Option_Row& row = OPTIONS[i];
    if (given[static_cast<size_t>(i)] && row.kind != FLAG) {
      return Usage_Error("option " + Spelled(row) + " is given twice");
    }
    given[static_cast<size_t>(i)] = true;
    std::string problem = Take_Value(row, optarg, line);
    if (!problem.empty()) return Usage_Error(problem);
  }
  if (optind < argc) {
    return Usage_Error(std::string("unexpected argument '") + argv[optind] +
                       "'; fare-settle takes no file names");
  }
  std::string problem = Combination_Problem(given);
  if (!problem.empty()) return Usage_Error(problem);
  if (!ED25519_AVAILABLE && (!line->sign_key.empty() || !line->trust_key.empty())) {
    return Usage_Error(std::string(line->verify ? "--trust-key" : "--sign-key") + ": " +
                       ED25519_UNAVAILABLE);
  }
  if (!ZSTD_AVAILABLE && !line->archive.empty()) {
    return Usage_Error("--archive: this build has no zstd to compress the payment files with");
  }
  if (line->help) return Print(FARE_SETTLE_HELP);
  if (line->version) return Print("fare-settle " FARE_VERSION_TEXT "\n" FARE_COPYRIGHT_TEXT);
  return GO_ON;
}

}  // namespace

int Read_Command_Line(int argc, char** argv, Command_Line* line) noexcept {
  try {
    return Parse(argc, argv, line);
  } catch (...) {  // memory ran out: say it without building a message
    Diagnose_Raw("out of memory while reading the command line; nothing is done");
    return EXIT_FAILED;
  }
}

int Enter_Batch_Directory(const Command_Line& line) noexcept {
  if (line.directory.empty()) return GO_ON;
  try {
    std::error_code error;
    fs::current_path(fs::path(line.directory), error);
    if (!error) return GO_ON;
    // As with make -C and tar -C, a directory that cannot be entered is a usage error.
    Diagnose(line.directory + ": cannot change to this directory: " + error.message());
    return EXIT_USAGE;
  } catch (...) {
    Diagnose_Raw("out of memory while entering the batch directory; nothing is done");
    return EXIT_FAILED;
  }
}
