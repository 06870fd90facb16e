// Reading fare-settle's command line with CLI11, entering the batch directory and checking the
// ledger path.
#include "control/Command_Line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "Fare_Version.h"
#include "control/Diagnostics.h"
#include "control/Exit_Status.h"
#include "control/Transfer_Ledger.h"

namespace fs = std::filesystem;

namespace {

constexpr char DESCRIPTION[] =
    "fare-settle: settles one batch of transit card payments. It waits for the fare terminal's\n"
    "go-ahead in enable.txt, reads the payment files, credits each fare to the bus or the metro\n"
    "operator, splits each transfer card's fares between them, writes the results and sets\n"
    "enable.txt back to 0. Without options it settles the working directory.";

constexpr char FOOTER[] =
    "Files, all in the batch directory (the working directory, or DIR after -C):\n"
    "  enable.txt                       the flag shared with the fare terminal\n"
    "  paymentData_5001.txt, paymentData_7001.txt ... paymentData_7005.txt\n"
    "                                   the payment history of the bus route and metro lines\n"
    "  trans_history.txt                written: every record of every transfer card\n"
    "  Total_Bus_Data.txt, Total_Metro_Data.txt\n"
    "                                   written: the totals for the two operators\n"
    "  Settlement_Report.txt            written: the control figures of the run\n"
    "  fare-settle.lock                 held while a run works in the directory\n"
    "\n"
    "Exit status:\n"
    "  0  the batch is settled\n"
    "  1  the run failed and left no result\n"
    "  2  the command line was wrong; nothing was done\n"
    "  3  another run holds this directory; nothing was done";

// Writes "fare-settle: PROBLEM; try 'fare-settle --help'" on stderr and returns EXIT_USAGE.
int Usage_Error(const std::string& problem) {
  Diagnose(problem + "; try 'fare-settle --help'");
  return EXIT_USAGE;
}

// Returns CLI11's message for error as one line: lines joined by "; ", first letter lowered.
std::string One_Line(const std::string& message) {
  std::string line;
  for (char c : message) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += "; ";
    } else {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') line[0] = static_cast<char>(line[0] + 32);
  return line;
}

// Returns the problem CLI11 reports as "NAME: 1 required DIR missing" or "NAME: At Most 1
// required but received 2" in the words of the other usage errors.
std::string Mismatch_Problem(const std::string& message) {
  std::string name = message.substr(0, message.find(':'));
  if (message.find("missing") != std::string::npos) return "option " + name + " needs a value";
  if (message.find("At Most") != std::string::npos) return "option " + name + " is given twice";
  return One_Line(message);
}

// Returns the usage error for the first argument CLI11 did not take.
int Extra_Argument(const std::string& argument) {
  if (argument.size() > 1 && argument[0] == '-') {
    return Usage_Error("unknown option '" + argument + "'");
  }
  return Usage_Error("unexpected argument '" + argument + "'; fare-settle takes no file names");
}

void Define_Options(CLI::App* app, Command_Line* line) {
  app->description(DESCRIPTION);
  app->footer(FOOTER);
  app->set_help_flag("-h,--help", "print this help and exit");
  app->set_version_flag("--version", std::string("fare-settle ") + FARE_VERSION_TEXT,
                        "print the version and exit");
  app->add_option("-C", line->directory, "settle the batch in DIR, as if started there")
      ->type_name("DIR");
  app->add_option("--ledger", line->ledger,
                  "also write the transfer ledger (CSV) to FILE, in the batch directory\n"
                  "when FILE is relative")
      ->type_name("FILE");
  // Arguments it does not know are left for Extra_Argument, to report the first in one line.
  app->allow_extras();
}

int Parse(int argc, char** argv, Command_Line* line) {
  CLI::App app{"", "fare-settle"};
  Define_Options(&app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    if (!app.remaining().empty()) return Extra_Argument(app.remaining().front());
    std::fputs(app.help().c_str(), stdout);
    return std::fflush(stdout) == 0 ? EXIT_SETTLED : EXIT_FAILED;
  } catch (const CLI::CallForVersion& version) {
    if (!app.remaining().empty()) return Extra_Argument(app.remaining().front());
    std::printf("%s\n", version.what());
    return std::fflush(stdout) == 0 ? EXIT_SETTLED : EXIT_FAILED;
  } catch (const CLI::ArgumentMismatch& error) {
    return Usage_Error(Mismatch_Problem(error.what()));
  } catch (const CLI::ParseError& error) {
    return Usage_Error(One_Line(error.what()));
  }
  if (!app.remaining().empty()) return Extra_Argument(app.remaining().front());
  if (app.count("-C") != 0 && line->directory.empty()) {
    return Usage_Error("option -C needs a directory name, not an empty one");
  }
  if (app.count("--ledger") != 0 && line->ledger.empty()) {
    return Usage_Error("option --ledger needs a file name, not an empty one");
  }
  return GO_ON;
}

// Returns true when name is the name of one of the batch's own files.
bool Is_Batch_File_Name(std::string name) {
#ifdef _WIN32
  // Windows file names are case-blind: ENABLE.TXT is enable.txt.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  const std::string payment = "paymentdata_";
  const std::string total = "total_";
  const char* const exact[] = {"enable.txt", "trans_history.txt", "settlement_report.txt",
                               "fare-settle.lock"};
#else
  const std::string payment = "paymentData_";
  const std::string total = "Total_";
  const char* const exact[] = {"enable.txt", "trans_history.txt", "Settlement_Report.txt",
                               "fare-settle.lock"};
#endif
  for (const char* file : exact) {
    if (name == file) return true;
  }
  auto is_txt_with_prefix = [&name](const std::string& prefix) {
    return name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
  };
  return is_txt_with_prefix(payment) || is_txt_with_prefix(total);
}

}  // namespace

int Read_Command_Line(int argc, char** argv, Command_Line* line) noexcept {
  // No arguments: the parser is not even built, so the run allocates exactly as it always has
  // (the allocation fault tests walk every allocation of such a run).
  if (argc <= 1) return GO_ON;
  try {
    return Parse(argc, argv, line);
  } catch (const std::bad_alloc&) {
    Diagnose_Raw("out of memory while reading the command line; nothing is done");
  } catch (const std::exception& error) {
    Diagnose_Raw(error.what());
  }
  return EXIT_FAILED;
}

int Enter_Batch_Directory(const Command_Line& line) noexcept {
  if (line.directory.empty()) return GO_ON;
  std::error_code error;
  fs::current_path(fs::path(line.directory), error);
  if (!error) return GO_ON;
  std::fprintf(stderr, "fare-settle: %s: cannot change to this directory: %s\n",
               line.directory.c_str(), error.message().c_str());
  std::fflush(stderr);
  return EXIT_FAILED;
}

int Take_Ledger_Path(const Command_Line& line) noexcept {
  if (line.ledger.empty()) return GO_ON;
  try {
    // The path with every existing link resolved, so that no other spelling (dir/../x, a
    // symbolic link) can name a batch file.
    std::error_code error;
    fs::path path = fs::absolute(line.ledger, error);
    if (!error) path = fs::weakly_canonical(path, error);
    if (error) return Usage_Error(line.ledger + ": cannot resolve this path: " + error.message());
    if (fs::is_directory(path, error)) {
      return Usage_Error("--ledger " + line.ledger + ": is a directory");
    }
    fs::path parent = path.parent_path();
    if (fs::equivalent(parent, fs::current_path(), error) &&
        Is_Batch_File_Name(path.filename().string())) {
      return Usage_Error("--ledger " + line.ledger +
                         ": names one of the batch's own files; choose another file");
    }
    if (!Ask_For_Ledger(line.ledger.c_str())) {
      return Usage_Error("--ledger " + line.ledger.substr(0, 60) + "...: the path is too long");
    }
    return GO_ON;
  } catch (const std::bad_alloc&) {
    Diagnose_Raw("out of memory while checking the ledger path; nothing is done");
  } catch (const std::exception& error) {
    Diagnose_Raw(error.what());
  }
  return EXIT_FAILED;
}
