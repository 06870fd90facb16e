// SPDX-License-Identifier: Apache-2.0
// The conventions the four programs share, on the real executables: --help within 80 columns; a
// --help or --version that cannot be written says why in one line on stderr and exits non-zero;
// an ambiguous abbreviation is named as such with its candidates; a lost standard output is one
// line on stderr, whatever the program had left to print.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Returns the path of the program beside fare-settle.
std::string Exe(const std::string& program) {
  return fs::path(FARE_SETTLE_EXE).parent_path().string() + "/" + program;
}

const char* const PROGRAMS[] = {"fare-settle", "fare-gen", "fare-terminal", "fare-report"};

TEST(Conventions, HelpFitsIn80Columns) {
  Temp_Dir dir;
  for (const char* program : PROGRAMS) {
    SCOPED_TRACE(program);
    Run_Result help = Run_Program(Exe(program), {"--help"}, dir.Path());
    ASSERT_EQ(help.exit_status, 0);
    ASSERT_NE(help.out.find("Usage: "), std::string::npos);
    for (const std::string& line : Lines_Of(help.out)) {
      EXPECT_LE(line.size(), 80u) << line;
      for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not one column: " << line;
    }
  }
}

struct Lost_Output_Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "DIR" stands for the test's directory
  int status;
};

void PrintTo(const Lost_Output_Case& c, std::ostream* os) { *os << c.name; }

const Lost_Output_Case LOST_OUTPUT_CASES[] = {
    {"SettleHelp", "fare-settle", {"--help"}, 1},
    {"SettleVersion", "fare-settle", {"--version"}, 1},
    {"GenHelp", "fare-gen", {"--help"}, 1},
    {"GenVersion", "fare-gen", {"--version"}, 1},
    {"TerminalHelp", "fare-terminal", {"-h"}, 1},
    {"TerminalVersion", "fare-terminal", {"--version"}, 1},
    {"ReportHelp", "fare-report", {"--help"}, 1},
    {"ReportVersion", "fare-report", {"--version"}, 1},
    // A settled run writes "wait" and then the result block: both are lost, one line tells it.
    {"SettleRun", "fare-settle", {}, 6},
    {"ReportPage", "fare-report", {"DIR"}, 1},
};

class LostOutput : public testing::TestWithParam<Lost_Output_Case> {};

TEST_P(LostOutput, SaysWhyInOneLineAndExitsNonZero) {
  const Lost_Output_Case& c = GetParam();
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  if (std::string(c.program) == "fare-report") {
    ASSERT_EQ(Run_Settle(dir.Path()).exit_status, 0);  // a day for the page
  }
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "DIR") arg = dir.Path();
  }
  Child_Options options;
  options.stdout_path = "/dev/full";
  Run_Result run = Run_Program(Exe(c.program), args, dir.Path(), options);
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.err,
            std::string(c.program) + ": standard output: write failed: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LostOutput, testing::ValuesIn(LOST_OUTPUT_CASES),
                         [](const testing::TestParamInfo<Lost_Output_Case>& param) {
                           return param.param.name;
                         });

struct Abbreviation_Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int status;
  const char* err;  // all of stderr, "" for none
};

void PrintTo(const Abbreviation_Case& c, std::ostream* os) { *os << c.name; }

const Abbreviation_Case ABBREVIATION_CASES[] = {
    {"SettleVerOfVerifyOrVersion",
     "fare-settle",
     {"--ver"},
     2,
     "fare-settle: option '--ver' is ambiguous: --version or --verify; try 'fare-settle --help'\n"},
    {"SettleTOfThreadsOrTrustKeyWithAValue",
     "fare-settle",
     {"--t=2"},
     2,
     "fare-settle: option '--t' is ambiguous: --threads or --trust-key; try 'fare-settle "
     "--help'\n"},
    {"SettleUnknownIsStillUnknown",
     "fare-settle",
     {"--vex"},
     2,
     "fare-settle: unknown option '--vex'; try 'fare-settle --help'\n"},
    {"ReportUnknown",
     "fare-report",
     {"--frobnicate", "."},
     2,
     "fare-report: unknown option '--frobnicate'; try 'fare-report --help'\n"},
    {"ReportValueMissing",
     "fare-report",
     {"--output"},
     2,
     "fare-report: option --output needs a value; try 'fare-report --help'\n"},
    {"GenAbbreviationWithoutItsValue",
     "fare-gen",
     {".", "--r", "1", "--s"},
     2,
     "fare-gen: option --s needs a value; try 'fare-gen --help'\n"},
};

class Abbreviation : public testing::TestWithParam<Abbreviation_Case> {};

TEST_P(Abbreviation, AmbiguousIsNamedWithItsCandidates) {
  const Abbreviation_Case& c = GetParam();
  Temp_Dir dir;
  Run_Result run = Run_Program(Exe(c.program), c.args, dir.Path());
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Abbreviation, testing::ValuesIn(ABBREVIATION_CASES),
                         [](const testing::TestParamInfo<Abbreviation_Case>& param) {
                           return param.param.name;
                         });

// A prefix of one option alone is that option.
TEST(Abbreviation, AUniquePrefixIsTheOption) {
  Temp_Dir dir;
  for (const char* program : PROGRAMS) {
    SCOPED_TRACE(program);
    Run_Result full = Run_Program(Exe(program), {"--version"}, dir.Path());
    Run_Result prefix = Run_Program(Exe(program), {"--versi"}, dir.Path());
    EXPECT_EQ(prefix.exit_status, 0) << prefix.err;
    EXPECT_EQ(prefix.out, full.out);
  }
}

}  // namespace
