// SPDX-License-Identifier: Apache-2.0
// fare-settle's command line, on the real executable: --help, --version and every usage error
// return at once and leave a full batch untouched; -C settles another directory exactly as a run
// inside it; fare-gen and fare-terminal answer --help and --version, take DIR before or after
// their options, and report each usage error in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Child_Process.h"
#include "support/Report_Mask.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Every file of the directory but the runners' own dot files, with its content (the run lock only
// by name: it holds the id of the run that took it).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // The map is keyed and ordered by file name, so two snapshots compare equal with == whatever
  // order the directory iterator delivers. The walk does not descend: a subdirectory counts as a
  // single entry.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') continue;
    // Anything that is not a regular file is compared by its presence alone, because it has no
    // bytes to read back.
    files[name] = entry.is_regular_file() ? Read_Text(entry.path().string()) : "<not a file>";
    if (name == "fare-settle.lock") files[name] = "<the run lock>";  // it holds the run's id
    // rfind with position 0 is a "starts with" test, so the .txt, .json and .html reports all
    // match. They pass through Mask_Run_Identity so that the reports of two separate runs can be
    // compared for equality.
    if (name.rfind("Settlement_Report.", 0) == 0) files[name] = Mask_Run_Identity(files[name]);
  }
  return files;
}

// A full batch with yesterday's results and the go-ahead: a run that settled would change it.
void Make_Full_Batch() {
  // All the copies land in the working directory, so the caller must have made its Temp_Dir first.
  Copy_Typical_Batch();
  for (const auto& entry :
       fs::directory_iterator(std::string(FARE_SOURCE_DIR) + "/examples/typical-results")) {
    // This form of copy_file throws when the target exists, so a result file that shares its name
    // with a file of the batch ends the test here instead of silently replacing it.
    fs::copy_file(entry.path(), entry.path().filename());
  }
  Write_Text("enable.txt", "1");
}

// What stdout holds.
enum Out_Kind { NOTHING, HELP_TEXT, VERSION_TEXT };

// err only points at text owned elsewhere. The strings behind it must live as long as the test
// program, which is why the messages below are named objects at namespace scope and not
// temporaries.
struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  Out_Kind out;
  const char* err;  // what stderr begins with: all of it for a usage error
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, pointers included, which differ from run to run.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What every program's --version prints after its version line.
constexpr char COPYRIGHT[] =
    "Copyright (C) 2026 fare-settle developers\n"
    "License Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Returns true when out is the line "NAME MAJOR.MINOR.PATCH", optionally followed by
// " (git DESCRIBE)", then the copyright and licence lines.
bool Is_Version_Text(const std::string& name, const std::string& text) {
  size_t line_end = text.find('\n');
  if (line_end == std::string::npos || text.substr(line_end + 1) != COPYRIGHT) return false;
  std::string out = text.substr(0, line_end + 1);
  if (out.rfind(name + " ", 0) != 0 || out.empty() || out.back() != '\n') return false;
  // Cuts out what stands between "NAME " and the newline; the 2 accounts for that space and that
  // newline. For "fare-gen" the text starts at index 9 and is 10 shorter than the line.
  std::string rest = out.substr(name.size() + 1, out.size() - name.size() - 2);
  size_t end = rest.find(' ');
  // Without a git part end is npos, and substr then takes the whole rest as the version, so both
  // forms share this line.
  std::string version = rest.substr(0, end);
  int dots = 0;
  for (char c : version) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  if (dots != 2) return false;
  if (end == std::string::npos) return true;
  std::string git = rest.substr(end);
  // git still starts with its space. " (git " has 6 characters and the bracket is the 7th, so a
  // size above 7 demands at least one character of description between them.
  return git.rfind(" (git ", 0) == 0 && git.size() > 7 && git.back() == ')';
}

// Returns true when out is the help: usage, options, files and exit statuses.
bool Is_Help(const std::string& out) {
  // The status fragments start with a newline and two spaces, so a digit counts only where it
  // opens a line of the list, not inside a sentence. Only 0 to 3 are looked for here; the
  // ExitStatuses test compares the complete set.
  for (const char* part : {"Usage: fare-settle", "-C DIR", "--ledger FILE", "--version", "-h",
                           "enable.txt", "Exit status:", "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 "}) {
    if (out.find(part) == std::string::npos) return false;
  }
  return true;
}

const char* const TRY = "; try 'fare-settle --help'\n";

// The result ends in the newline that TRY carries, so a case that expects it covers the whole line
// and not just its beginning.
std::string Usage(const std::string& problem) { return "fare-settle: " + problem + TRY; }

// These strings are initialised at run time, in the order they stand. They must stay above CASES,
// which takes their c_str() while it is being initialised itself.
const std::string UNKNOWN = Usage("unknown option '--frobnicate'");
const std::string UNKNOWN_SHORT = Usage("unknown option '-x'");
const std::string STRAY = Usage("unexpected argument 'stray'; fare-settle takes no file names");
const std::string NO_DIR = Usage("option -C needs a value");
const std::string TWO_DIRS = Usage("option -C is given twice");
const std::string EMPTY_DIR = Usage("option -C needs a directory name, not an empty one");
const std::string NO_LEDGER = Usage("option --ledger needs a value");
const std::string VERSION_VALUE = Usage("option --version takes no value");
const std::string HELP_VALUE = Usage("option --help takes no value");
// For the arguments "--version -zh": neither the valid long option before the cluster nor the h
// inside it may hide the unknown z.
const std::string UNKNOWN_IN_CLUSTER = Usage("unknown option '-z'");
const std::string EMPTY_LEDGER = Usage("option --ledger needs a file name, not an empty one");
// Shared ending of the refusals below; it has to be defined before them because their initialisers
// read it.
const std::string OWN = ": names one of the batch's own files; choose another file";
const std::string LEDGER_FLAG = Usage("--ledger enable.txt" + OWN);
const std::string LEDGER_JSON = Usage("--ledger Settlement_Report.json" + OWN);
const std::string LEDGER_PAGE = Usage("--ledger Settlement_Report.html" + OWN);
const std::string LEDGER_TOTAL = Usage("--ledger Total_Bus_Data.txt" + OWN);
const std::string LEDGER_PAYMENT = Usage("--ledger paymentData_7004.txt" + OWN);
// The message is expected to quote the path as it was typed, not the shortened name it comes down
// to.
const std::string LEDGER_DOTDOT = Usage("--ledger no-such/../Settlement_Report.txt" + OWN);
const std::string LEDGER_LOCK = Usage("--ledger ./fare-settle.lock" + OWN);
const std::string LEDGER_TRANS = Usage("--ledger trans_history.txt" + OWN);
const std::string LEDGER_DIR = Usage("--ledger .: is a directory");
const std::string THREADS_TWICE = Usage("option --threads is given twice");
// The value is quoted back unchanged, so an empty one ends the problem with "not ''". The cases
// use 0 and 257, the nearest values outside the range on either side.
std::string Bad_Threads(const std::string& value) {
  return Usage("option --threads needs a whole number from 1 to 256, not '" + value + "'");
}
const std::string THREADS_ZERO = Bad_Threads("0");
const std::string THREADS_ABOVE = Bad_Threads("257");
const std::string THREADS_SIGNED = Bad_Threads("+4");
const std::string THREADS_WORD = Bad_Threads("all");
const std::string THREADS_EMPTY = Bad_Threads("");

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. Where two arguments compete, as in BadOptionWinsOverHelp, the usage error is
// expected to win with status 2. The last row gives only the start of its message, because the
// system's own reason follows it.
const Case CASES[] = {
    {"Help", {"--help"}, 0, HELP_TEXT, ""},
    {"ShortHelp", {"-h"}, 0, HELP_TEXT, ""},
    {"Version", {"--version"}, 0, VERSION_TEXT, ""},
    {"UnknownOption", {"--frobnicate"}, 2, NOTHING, UNKNOWN.c_str()},
    {"UnknownShortOption", {"-x"}, 2, NOTHING, UNKNOWN_SHORT.c_str()},
    {"BadOptionWinsOverHelp", {"--help", "--frobnicate"}, 2, NOTHING, UNKNOWN.c_str()},
    {"StrayArgument", {"stray"}, 2, NOTHING, STRAY.c_str()},
    {"DirMissing", {"-C"}, 2, NOTHING, NO_DIR.c_str()},
    {"DirTwice", {"-C", ".", "-C", "."}, 2, NOTHING, TWO_DIRS.c_str()},
    {"DirEmpty", {"-C", ""}, 2, NOTHING, EMPTY_DIR.c_str()},
    {"LedgerMissing", {"--ledger"}, 2, NOTHING, NO_LEDGER.c_str()},
    {"LedgerEmpty", {"--ledger", ""}, 2, NOTHING, EMPTY_LEDGER.c_str()},
    {"LedgerEqualsNothing", {"--ledger="}, 2, NOTHING, EMPTY_LEDGER.c_str()},
    {"VersionTakesNoValue", {"--version=3"}, 2, NOTHING, VERSION_VALUE.c_str()},
    {"HelpTakesNoValue", {"--help=3"}, 2, NOTHING, HELP_VALUE.c_str()},
    {"UnknownFirstInClusterAfterLong",
     {"--version", "-zh"},
     2,
     NOTHING,
     UNKNOWN_IN_CLUSTER.c_str()},
    {"DirMissingAtClusterEnd", {"-hC"}, 2, NOTHING, NO_DIR.c_str()},
    {"LedgerIsTheFlag", {"--ledger", "enable.txt"}, 2, NOTHING, LEDGER_FLAG.c_str()},
    {"LedgerIsTheJsonReport",
     {"--ledger", "Settlement_Report.json"},
     2,
     NOTHING,
     LEDGER_JSON.c_str()},
    {"LedgerIsTheReportPage",
     {"--ledger", "Settlement_Report.html"},
     2,
     NOTHING,
     LEDGER_PAGE.c_str()},
    {"LedgerIsATotal", {"--ledger=Total_Bus_Data.txt"}, 2, NOTHING, LEDGER_TOTAL.c_str()},
    {"LedgerIsAPaymentFile",
     {"--ledger", "paymentData_7004.txt"},
     2,
     NOTHING,
     LEDGER_PAYMENT.c_str()},
    {"LedgerIsTheReportByDotDot",
     {"--ledger", "no-such/../Settlement_Report.txt"},
     2,
     NOTHING,
     LEDGER_DOTDOT.c_str()},
    {"LedgerIsTheLock", {"--ledger", "./fare-settle.lock"}, 2, NOTHING, LEDGER_LOCK.c_str()},
    {"LedgerIsTheTransferFile",
     {"--ledger", "trans_history.txt"},
     2,
     NOTHING,
     LEDGER_TRANS.c_str()},
    {"LedgerIsADirectory", {"--ledger", "."}, 2, NOTHING, LEDGER_DIR.c_str()},
    {"ThreadsZero", {"--threads", "0"}, 2, NOTHING, THREADS_ZERO.c_str()},
    {"ThreadsAboveTheMost", {"--threads=257"}, 2, NOTHING, THREADS_ABOVE.c_str()},
    {"ThreadsSigned", {"--threads", "+4"}, 2, NOTHING, THREADS_SIGNED.c_str()},
    {"ThreadsAWord", {"--threads", "all"}, 2, NOTHING, THREADS_WORD.c_str()},
    {"ThreadsEmpty", {"--threads="}, 2, NOTHING, THREADS_EMPTY.c_str()},
    {"ThreadsTwice", {"--threads", "2", "--threads", "2"}, 2, NOTHING, THREADS_TWICE.c_str()},
    {"DirDoesNotExist",
     {"-C", "no-such-dir", "--ledger", "x.csv"},
     2,
     NOTHING,
     "fare-settle: no-such-dir: cannot change to this directory: "},
};

// The parameterised tests are registered under the prefix "Cases/", so the plain TEST(CommandLine,
// ...) further down forms a suite of its own. GoogleTest does not allow two fixture classes in one
// suite.
class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, ReturnsAtOnceAndLeavesTheBatchUntouched) {
  const Case& c = GetParam();
  Temp_Dir dir;
  Make_Full_Batch();
  // Taken after the setup and before the run, so the comparison at the end catches files that were
  // added, removed or altered.
  auto before = Snapshot(dir.Path());
  Run_Result run = Run_Program(FARE_SETTLE_EXE, c.args, dir.Path());
  EXPECT_EQ(run.exit_status, c.status);
  bool out_right = c.out == HELP_TEXT      ? Is_Help(run.out)
                   : c.out == VERSION_TEXT ? Is_Version_Text("fare-settle", run.out)
                                           : run.out.empty();
  EXPECT_TRUE(out_right) << run.out;
  // Tests for a prefix, since the text after "cannot change to this directory: " comes from the
  // system.
  EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  // "wait" is what a run prints once it has begun on a directory. It is matched as a whole line,
  // so the same word inside a sentence of the help does not count.
  EXPECT_FALSE(run.out.rfind("wait\n", 0) == 0 || run.out.find("\nwait\n") != std::string::npos);
  if (c.status != 0) {
    // The first newline must also be the last character. With empty output both sides would be
    // npos and compare equal; the check of the message above rules that out for these cases.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
  }
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// Settles two copies of one batch, one from inside its directory and one through -C from a third
// directory, then compares outputs and files. The third directory holds a batch of its own, so a
// run that ignored -C would have had something to work on.
TEST(CommandLine, SettlesTheDirectoryOfDashCExactlyAsARunInsideIt) {
  Temp_Dir dir;
  for (const char* sub : {"inside", "elsewhere", "cwd"}) {
    fs::create_directory(sub);
    // Copy_Typical_Batch writes to the working directory, hence the step in and out. The step back
    // matters: the next subdirectory and the relative paths below are resolved from the top of the
    // temporary directory.
    fs::current_path(sub);
    Copy_Typical_Batch();
    fs::current_path("..");
  }
  Run_Result inside = Run_Settle(dir.Path() + "/inside");
  // Run_Settle writes the go-ahead itself, but Run_Program does not, so this batch gets it by
  // hand.
  Write_Text("elsewhere/enable.txt", "1");
  // The path after -C is relative to the child's working directory, cwd, and not to that of the
  // test.
  Run_Result elsewhere = Run_Program(FARE_SETTLE_EXE, {"-C", "../elsewhere"}, dir.Path() + "/cwd");
  EXPECT_EQ(inside.exit_status, 0) << inside.err;
  EXPECT_EQ(elsewhere.exit_status, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.out, inside.out);
  EXPECT_EQ(elsewhere.err, inside.err);
  // The two runs have different process ids and identities; the comparison holds only because
  // Snapshot replaces the lock's content and masks the reports.
  EXPECT_EQ(Snapshot(dir.Path() + "/elsewhere"), Snapshot(dir.Path() + "/inside"));
  // Pins the result to a known figure, so two runs that are wrong in the same way do not pass.
  EXPECT_EQ(Read_Text("elsewhere/Total_Bus_Data.txt"), "1,1,581");
  // The directory it was started in holds only the batch it had.
  auto cwd = Snapshot(dir.Path() + "/cwd");
  EXPECT_EQ(cwd.count("Total_Bus_Data.txt"), 0u);
  EXPECT_EQ(cwd.count("enable.txt"), 0u);
}

// name is what the program must call itself in its usage and version lines; exe is the path to
// start.
struct Tool_Case {
  const char* exe;
  const char* name;
};

void PrintTo(const Tool_Case& c, std::ostream* os) { *os << c.name; }

class ToolCommandLine : public testing::TestWithParam<Tool_Case> {};

TEST_P(ToolCommandLine, HelpAndVersionOnStdout) {
  const Tool_Case& tool = GetParam();
  Temp_Dir dir;
  std::string name = tool.name;
  Run_Result help = Run_Program(tool.exe, {"--help"}, dir.Path());
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: " + name), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  Run_Result version = Run_Program(tool.exe, {"--version"}, dir.Path());
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(Is_Version_Text(name, version.out)) << version.out;
  // The "." supplies the directory the tool requires, leaving the unknown option as the only
  // mistake.
  Run_Result bad = Run_Program(tool.exe, {"--frobnicate", "."}, dir.Path());
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
  // One check at the end covers all three runs, since they share a directory that started empty.
  EXPECT_TRUE(Snapshot(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLine,
                         testing::Values(Tool_Case{FARE_GEN_EXE, "fare-gen"},
                                         Tool_Case{FARE_TERMINAL_EXE, "fare-terminal"}),
                         [](const testing::TestParamInfo<Tool_Case>& param) {
                           std::string name = param.param.name;
                           // A hyphen is not allowed in a test name, so the program names are
                           // mapped by hand. Every name but "fare-gen" becomes FareTerminal, so a
                           // third tool needs its own branch to keep the names unique.
                           return name == "fare-gen" ? std::string("FareGen")
                                                     : std::string("FareTerminal");
                         });

struct Tool_Usage_Case {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  const char* problem;  // stderr is "PROGRAM: PROBLEM; try 'PROGRAM --help'"
};

void PrintTo(const Tool_Usage_Case& c, std::ostream* os) { *os << c.name; }

// Each row is meant to hold a single mistake, with the other required arguments present.
// 2147483648 is one above the largest record count, and "-1" after --seed must be read as its
// value, not as an option.
const Tool_Usage_Case TOOL_USAGE_CASES[] = {
    {"GenNoDir", FARE_GEN_EXE, {"--records", "1"}, "the directory DIR is missing"},
    {"GenTwoDirs",
     FARE_GEN_EXE,
     {".", "b", "--records", "1"},
     "unexpected argument 'b'; fare-gen takes one directory"},
    {"GenEmptyDir", FARE_GEN_EXE, {"", "--records", "1"}, "the directory name is empty"},
    {"GenNoRecords", FARE_GEN_EXE, {"."}, "option --records is required"},
    {"GenRecordsWithoutValue", FARE_GEN_EXE, {".", "--records"}, "option --records needs a value"},
    {"GenRecordsTwice",
     FARE_GEN_EXE,
     {".", "--records", "1", "--records=2"},
     "option --records is given twice"},
    {"GenRecordsOutOfRange",
     FARE_GEN_EXE,
     {".", "--records", "2147483648"},
     "--records needs a whole number from 0 to 2147483647"},
    {"GenSeedNotANumber",
     FARE_GEN_EXE,
     {".", "--records", "1", "--seed", "-1"},
     "--seed needs a whole number from 0 to 18446744073709551615"},
    {"GenFlagWithValue",
     FARE_GEN_EXE,
     {".", "--records", "1", "--crlf=yes"},
     "option --crlf takes no value"},
    {"GenUnknownShort", FARE_GEN_EXE, {".", "--records", "1", "-xh"}, "unknown option '-x'"},
    {"TerminalNoDir", FARE_TERMINAL_EXE, {"--no-go"}, "the directory DIR is missing"},
    {"TerminalUnknown", FARE_TERMINAL_EXE, {".", "--go"}, "unknown option '--go'"},
    {"TerminalTimeoutWithoutValue",
     FARE_TERMINAL_EXE,
     {".", "--timeout"},
     "option --timeout needs a value"},
    {"TerminalTimeoutNotANumber",
     FARE_TERMINAL_EXE,
     {".", "--timeout", "1s"},
     "--timeout needs a whole number of seconds"},
    {"TerminalDelayTwice",
     FARE_TERMINAL_EXE,
     {".", "--delay-ms=1", "--delay-ms", "1"},
     "option --delay-ms is given twice"},
};

class ToolUsage : public testing::TestWithParam<Tool_Usage_Case> {};

TEST_P(ToolUsage, OneLineOnStderrExit2NothingWritten) {
  const Tool_Usage_Case& c = GetParam();
  Temp_Dir dir;
  // stem() drops the directories and any extension, which leaves the name the program puts at both
  // ends of its message.
  std::string program = fs::path(c.exe).stem().string();
  Run_Result run = Run_Program(c.exe, c.args, dir.Path());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  // Compared in full, unlike in the CommandLine cases, as no message here ends in text from the
  // system.
  EXPECT_EQ(run.err, program + ": " + c.problem + "; try '" + program + " --help'\n");
  EXPECT_TRUE(Snapshot(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolUsage, testing::ValuesIn(TOOL_USAGE_CASES),
                         [](const testing::TestParamInfo<Tool_Usage_Case>& param) {
                           return param.param.name;
                         });

// DIR may stand before, between or after the options, or after "--": the batch is the same.
TEST(ToolCommandLine, FareGenTakesDirAnywhere) {
  Temp_Dir dir;
  // The first member is the directory to create and must equal the DIR among the arguments. The
  // rows also mix "--seed 9" with "--seed=9", so both spellings have to give the same batch.
  const std::vector<std::pair<std::string, std::vector<std::string>>> orders = {
      {"first", {"first", "--records", "500", "--seed", "9", "--crlf"}},
      {"middle", {"--records", "500", "middle", "--seed=9", "--crlf"}},
      {"last", {"--crlf", "--seed", "9", "--records=500", "last"}},
      {"dashes", {"--crlf", "--seed", "9", "--records", "500", "--", "dashes"}},
  };
  for (const auto& [sub, args] : orders) {
    fs::create_directory(sub);
    Run_Result run = Run_Program(FARE_GEN_EXE, args, dir.Path());
    EXPECT_EQ(run.exit_status, 0) << sub << ": " << run.err;
  }
  auto first = Snapshot("first");
  // The count must be checked before the next line: operator[] on a map adds an empty entry when
  // the name is missing, which would change the size.
  EXPECT_EQ(first.size(), 6u);
  // Shows that --crlf took effect, which comparing the four batches with one another could not.
  EXPECT_NE(first["paymentData_5001.txt"].find("\r\n"), std::string::npos);
  for (const char* other : {"middle", "last", "dashes"}) EXPECT_EQ(Snapshot(other), first) << other;
}

// The exit statuses a program's --help lists (the numbers that open the lines after "Exit status:")
// and those its manual page lists (the "*N*" items of EXIT STATUS).
std::set<int> Help_Statuses(const std::string& help) {
  std::set<int> statuses;
  // Starting at the heading keeps numbers in the option list out of the set. Without the heading
  // find returns npos and substr throws std::out_of_range, which fails the test.
  std::istringstream in(help.substr(help.find("Exit status:")));
  // Exactly two spaces, the number, then a space: "  3 text" yields 3, while a continuation line
  // indented further does not match.
  std::regex item(R"(^  (\d+) .*)");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    // m refers into line, so the number has to be taken out before the next getline overwrites it.
    if (std::regex_match(line, m, item)) statuses.insert(std::stoi(m[1]));
  }
  return statuses;
}

std::set<int> Manual_Statuses(const std::string& program) {
  std::ifstream in(std::string(FARE_SOURCE_DIR) + "/doc/" + program + ".1.scd");
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  size_t from = page.find("# EXIT STATUS");
  // An ASSERT cannot be used in a function that returns a value. This records which program's page
  // lacks the section before substr throws on the next line; a page that could not be opened reads
  // as empty and ends the same way.
  EXPECT_NE(from, std::string::npos) << program;
  // The section runs to the next top-level heading; "\n# " does not match a "## " subheading. When
  // it is the last section find gives npos, and the huge length that results is clipped to the end
  // of the page.
  std::istringstream section(page.substr(from, page.find("\n# ", from + 1) - from));
  std::set<int> statuses;
  // Matches a line that holds nothing but the number between asterisks, such as "*3*".
  std::regex item(R"(^\*(\d+)\*$)");
  std::smatch m;
  for (std::string line; std::getline(section, line);) {
    if (std::regex_match(line, m, item)) statuses.insert(std::stoi(m[1]));
  }
  return statuses;
}

// One scheme for the four programs: 0 done, 1 failed, 2 usage, then each program's own; the
// manual page and --help list the same statuses.
TEST(ExitStatuses, OneSchemeAndTheManualPagesAndHelpAgree) {
  Temp_Dir dir;
  // The four programs are expected side by side in the directory of fare-settle.
  const std::string here = fs::path(FARE_SETTLE_EXE).parent_path().string();
  const std::vector<std::pair<std::string, std::set<int>>> programs = {
      {"fare-settle", {0, 1, 2, 3, 4, 5, 6}},
      {"fare-gen", {0, 1, 2}},
      {"fare-terminal", {0, 1, 2, 3}},
      {"fare-report", {0, 1, 2}}};
  for (const auto& [program, expected] : programs) {
    SCOPED_TRACE(program);
    Run_Result help = Run_Program(here + "/" + program, {"--help"}, dir.Path());
    // Stops the test here, because Help_Statuses needs a real help text to search.
    ASSERT_EQ(help.exit_status, 0);
    EXPECT_EQ(Help_Statuses(help.out), expected);
    // Help and manual are each compared with the expected set, not with each other, so a failure
    // shows which of them is out of step.
    EXPECT_EQ(Manual_Statuses(program), expected);
    Run_Result bad = Run_Program(here + "/" + program, {"--no-such-option", "."}, dir.Path());
    EXPECT_EQ(bad.exit_status, 2) << bad.err;
  }
}

}  // namespace
