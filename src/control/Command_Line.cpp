// SPDX-License-Identifier: Apache-2.0
// Reading fare-settle's command line with the C library's getopt_long, entering the batch directory
// and checking the ledger path.
#include "control/Command_Line.h"

#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "Fare_Version.h"
#include "batch/Batch_Files.h"
#include "control/Exit_Status.h"
#include "outputs/Archive.h"
#include "outputs/Metrics_File.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Ed25519.h"
#include "platform/Option_Problem.h"
#include "platform/Utc_Time.h"
#include "platform/Zstd_File.h"

namespace fs = std::filesystem;

namespace {

// Turns the arguments into a Command_Line, then checks the paths they name and registers the
// archive, ledger and metrics requests. Each step returns GO_ON to continue, or the exit status to
// end with after its message is printed. Parse collects the options first and judges their
// combinations afterwards. Take_Archive_Root must run before Enter_Batch_Directory, because a
// relative root is resolved against the starting directory; the ledger and metrics checks must run
// after it, because they compare against the batch directory. The public functions are noexcept
// and turn exceptions into a failure status.
constexpr char HELP[] =
    "Usage: fare-settle [-C DIR] [--threads N] [--ledger FILE] [--metrics FILE] [--date DAY]\n"
    "                   [--sign-key FILE] [--archive ROOT]\n"
    "       fare-settle [-C DIR] [--threads N] --verify [--trust-key FILE]\n"
    "       fare-settle --help | --version\n"
    "\n"
    "Settles one batch of transit card payments: waits for the fare terminal's go-ahead in\n"
    "enable.txt, reads the payment files, credits each fare to the bus or the metro operator,\n"
    "splits each transfer card's fares between them, writes the results and sets enable.txt\n"
    "back to 0. Without options it settles the working directory.\n"
    "\n"
    "Options:\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n"
    "  -C DIR           settle the batch in DIR, as if started there\n"
    "  --ledger FILE    also write the transfer ledger (CSV, one line per transfer card) to\n"
    "                   FILE; a relative FILE is taken in the batch directory\n"
    "  --date DAY       the business date the reports and the page give, YYYY-MM-DD; the\n"
    "                   default is the UTC day the run starts\n"
    "  --metrics FILE   also write the run's outcome and figures to FILE in the Prometheus\n"
    "                   text format (for node_exporter's textfile collector), replacing it\n"
    "                   whole; a failed run writes its status without figures\n"
    "  --threads N      use N threads (1 to 256) for the work after the go-ahead (one more\n"
    "                   reads each payment file for its digest); the default is every\n"
    "                   hardware thread; the results are the same bytes whatever N is\n"
    "  --sign-key FILE  sign Settlement_Report.json with the Ed25519 private key in FILE\n"
    "                   (PEM, readable by its owner only) into Settlement_Report.sig\n"
    "  --archive ROOT   also keep the settled day in ROOT/DAY/ (a different batch for a kept\n"
    "                   day in ROOT/DAY.1/, ...): the payment files compressed (zstd), the\n"
    "                   totals, the reports, read-only; ROOT must be the run user's own and\n"
    "                   writable by no one else; a relative ROOT is taken from the directory\n"
    "                   the command was started in\n"
    "  --verify         settle the directory again in memory and compare the result with\n"
    "                   the totals, trans_history.txt and the payment files' sizes and\n"
    "                   SHA-256 in Settlement_Report.json; writes nothing, never touches\n"
    "                   enable.txt, prints one line per check and 'verified' or\n"
    "                   'NOT verified: N differences'\n"
    "  --trust-key FILE with --verify: first check Settlement_Report.sig against the\n"
    "                   Ed25519 public key in FILE (PEM)\n"
    "\n"
    "Files, all in the batch directory (the working directory, or DIR after -C):\n"
    "  enable.txt                 the flag shared with the fare terminal\n"
    "  paymentData_5001.txt, paymentData_7001.txt ... paymentData_7005.txt\n"
    "                             the payment history of the bus route and the metro lines\n"
    "  trans_history.txt          written: every record of every transfer card\n"
    "  Total_Bus_Data.txt, Total_Metro_Data.txt\n"
    "                             written: the totals for the two operators\n"
    "  Settlement_Report.txt      written: the control figures of the run\n"
    "  Settlement_Report.json     written: the same figures as JSON; --verify reads it\n"
    "  Settlement_Report.html     written: the same figures as a page for people\n"
    "  fare-settle.lock           held while a run works in the directory\n"
    "\n"
    "Exit status:\n"
    "  0  the batch is settled\n"
    "  1  the run failed and left no result\n"
    "  2  the command line was wrong, or DIR cannot be entered; nothing was done\n"
    "  3  another run holds this directory; nothing was done\n"
    "  4  --verify: the outputs differ from what the payment files settle to, or a\n"
    "     payment file changed since the run\n"
    "  5  --verify --trust-key: Settlement_Report.sig is missing or does not hold\n"
    "  6  the batch is settled and its files written, but the result could not be\n"
    "     written to standard output, or the metrics file could not be replaced\n"
    "  (--verify: 0 verified; 1 it cannot verify: no report of a settled run, or a file\n"
    "  that cannot be read; 3 a run holds this directory)\n"
    "\n"
    "The manual page, man fare-settle, has the details.\n";

// Writes "fare-settle: PROBLEM; try 'fare-settle --help'" on stderr and returns EXIT_USAGE.
int Usage_Error(const std::string& problem) {
  // The hint is added here, so callers pass only the problem, without a full stop or newline.
  Diagnose(problem + "; try 'fare-settle --help'");
  return EXIT_USAGE;
}

// Prints text on stdout. Returns EXIT_SETTLED, or EXIT_FAILED when it cannot be written.
int Print(const char* text) {
  // fputs may merely fill the buffer, so a full disk or closed output can show up only at the
  // flush. The flush comes first in the condition so that it runs even after a failed fputs.
  bool written = std::fputs(text, stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? EXIT_SETTLED : EXIT_FAILED;
}

// The limit is used both in the parser and in the text of the usage error, which keeps the two in
// step; the help text spells the number out separately.
constexpr int MAX_THREADS_OPTION = 256;

// Returns the thread count text gives: digits only, 1 to MAX_THREADS_OPTION; 0 for anything else.
int Thread_Count_Of(const char* text) {
  // An empty text and "0" both end as 0, which the caller treats as invalid, so no separate test
  // is needed.
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = n * 10 + (*c - '0');
    // Testing inside the loop stops long input before int can overflow: "99999" goes 9, 99, 999
    // and returns there. "256" passes and "257" does not.
    if (n > MAX_THREADS_OPTION) return 0;
  }
  return n;
}

// Returns true when text is a day of the calendar written YYYY-MM-DD.
bool Is_Calendar_Date(const char* text) {
  // The length is tested first, so the fixed positions used below lie within the text.
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // Each atoi stops at the next dash or the end: "2024-02-30" gives 2024, 2 and 30. Only digits
  // can be there by now, so atoi has no failure to report.
  int y = std::atoi(text), m = std::atoi(text + 5), d = std::atoi(text + 8);
  using namespace std::chrono;
  // ok() applies the calendar, leap years included: 2024-02-29 is accepted, while 2023-02-29 and
  // 2024-02-30 are not.
  return year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)))
      .ok();
}

// getopt_long returns these through the same int as the short options' letters, so they must stay
// distinct from 'h' and 'C'. A new long option needs a value here, a row in LONG_OPTIONS and a
// branch in Parse.
enum Long_Only {
  HELP_OPTION = FIRST_LONG_OPTION,
  VERSION_OPTION,
  LEDGER_OPTION,
  VERIFY_OPTION,
  THREADS_OPTION,
  METRICS_OPTION,
  DATE_OPTION,
  SIGN_KEY_OPTION,
  TRUST_KEY_OPTION,
  ARCHIVE_OPTION
};

// Reads argv into *line; returns GO_ON, or the exit status once the help, the version or a usage
// error is printed. One getopt loop over every option, then the rules on how they combine: kept
// in one function so that every option's rule is read in one place.
int Parse(int argc, char** argv, Command_Line* line) {
  // The all-zero row marks the end of the table for getopt_long and must stay last.
  static const option LONG_OPTIONS[] = {{"help", no_argument, nullptr, HELP_OPTION},
                                        {"version", no_argument, nullptr, VERSION_OPTION},
                                        {"ledger", required_argument, nullptr, LEDGER_OPTION},
                                        {"verify", no_argument, nullptr, VERIFY_OPTION},
                                        {"threads", required_argument, nullptr, THREADS_OPTION},
                                        {"metrics", required_argument, nullptr, METRICS_OPTION},
                                        {"date", required_argument, nullptr, DATE_OPTION},
                                        {"sign-key", required_argument, nullptr, SIGN_KEY_OPTION},
                                        {"trust-key", required_argument, nullptr, TRUST_KEY_OPTION},
                                        {"archive", required_argument, nullptr, ARCHIVE_OPTION},
                                        {nullptr, 0, nullptr, 0}};
  // Help and version are only noted during the loop, and the other three flags record that an
  // option was given, to catch a second one.
  bool help = false, version = false, directory = false, ledger = false, metrics = false;
  opterr = 0;  // its messages are replaced by the one-line usage errors
  // Scanning starts at the first argument after the program name.
  optind = 1;
  // "+": stop at the first argument that is not an option, so that it is reported below.
  for (int code; (code = getopt_long(argc, argv, "+:hC:", LONG_OPTIONS, nullptr)) != -1;) {
    if (code == 'h' || code == HELP_OPTION) {
      help = true;
    } else if (code == VERSION_OPTION) {
      version = true;
    } else if (code == VERIFY_OPTION) {
      line->verify = true;
    } else if (code == DATE_OPTION) {
      // The field itself shows whether the option was given, since an empty date cannot pass
      // Is_Calendar_Date.
      if (!line->date.empty()) return Usage_Error("option --date is given twice");
      if (!Is_Calendar_Date(optarg)) {
        return Usage_Error(std::string("option --date needs a day as YYYY-MM-DD, not '") + optarg +
                           "'");
      }
      line->date = optarg;
    } else if (code == THREADS_OPTION) {
      // Zero means not given: Thread_Count_Of returns it only for bad input, which is refused just
      // below.
      if (line->threads != 0) return Usage_Error("option --threads is given twice");
      line->threads = Thread_Count_Of(optarg);
      if (line->threads == 0) {
        return Usage_Error(std::string("option --threads needs a whole number from 1 to ") +
                           std::to_string(MAX_THREADS_OPTION) + ", not '" + optarg + "'");
      }
    } else if (code == SIGN_KEY_OPTION || code == TRUST_KEY_OPTION || code == ARCHIVE_OPTION) {
      // The three options share one set of checks; key refers to the field of the option at hand,
      // so assigning to it stores the value in line.
      std::string& key = code == SIGN_KEY_OPTION    ? line->sign_key
                         : code == TRUST_KEY_OPTION ? line->trust_key
                                                    : line->archive;
      const char* name = code == SIGN_KEY_OPTION    ? "--sign-key"
                         : code == TRUST_KEY_OPTION ? "--trust-key"
                                                    : "--archive";
      if (!key.empty()) return Usage_Error(std::string("option ") + name + " is given twice");
      // Refusing an empty value is what lets an empty field mean "not given", here and in the
      // combination rules below.
      if (*optarg == '\0') {
        return Usage_Error(std::string("option ") + name + " needs a file name, not an empty one");
      }
      key = optarg;
    } else if (code == 'C' || code == LEDGER_OPTION || code == METRICS_OPTION) {
      // A reference, so that setting it below marks the right option as given. The ledger and
      // metrics flags are read again in the combination rules.
      bool& given = code == 'C' ? directory : code == LEDGER_OPTION ? ledger : metrics;
      const char* name = code == 'C' ? "-C" : code == LEDGER_OPTION ? "--ledger" : "--metrics";
      if (given) return Usage_Error(std::string("option ") + name + " is given twice");
      if (*optarg == '\0') {
        return Usage_Error(std::string("option ") + name + " needs a " +
                           (code == 'C' ? "directory" : "file") + " name, not an empty one");
      }
      given = true;
      (code == 'C'             ? line->directory
       : code == LEDGER_OPTION ? line->ledger
                               : line->metrics) = optarg;
    } else {
      // Only getopt_long's own error codes are left here; Option_Problem words them from the code
      // and argv.
      return Usage_Error(Option_Problem(code, argv));
    }
  }
  // Because of the "+", optind stands at the first argument that is not an option, even if more
  // options follow it.
  if (optind < argc) {
    return Usage_Error(std::string("unexpected argument '") + argv[optind] +
                       "'; fare-settle takes no file names");
  }
  // --verify writes nothing, so each option that asks for an output, or that sets the reports'
  // date, is refused beside it. These rules wait until the loop ends because options may come in
  // either order.
  if (line->verify && ledger) {
    return Usage_Error("options --verify and --ledger cannot be combined");
  }
  if (line->verify && metrics) {
    return Usage_Error("options --verify and --metrics cannot be combined");
  }
  if (line->verify && !line->date.empty()) {
    return Usage_Error("options --verify and --date cannot be combined");
  }
  if (line->verify && !line->sign_key.empty()) {
    return Usage_Error("options --verify and --sign-key cannot be combined");
  }
  if (line->verify && !line->archive.empty()) {
    return Usage_Error("options --verify and --archive cannot be combined");
  }
  // Refused here, before any work starts, when the build lacks zstd.
  if (!ZSTD_AVAILABLE && !line->archive.empty()) {
    return Usage_Error("--archive: this build has no zstd to compress the payment files with");
  }
  if (!line->verify && !line->trust_key.empty()) {
    return Usage_Error("option --trust-key needs --verify");
  }
  // The rules above leave only --trust-key possible with --verify and only --sign-key without it,
  // so the verify flag is enough to name the option. Moving this test above them could name the
  // wrong one.
  if (!ED25519_AVAILABLE && (!line->sign_key.empty() || !line->trust_key.empty())) {
    return Usage_Error(std::string(line->verify ? "--trust-key" : "--sign-key") + ": " +
                       ED25519_UNAVAILABLE);
  }
  // Printed only after all the rules have passed, so --help beside a wrong option still gives the
  // usage error. With both --help and --version, the help is printed.
  if (help) return Print(HELP);
  if (version) return Print("fare-settle " FARE_VERSION_TEXT "\n" FARE_COPYRIGHT_TEXT);
  return GO_ON;
}

// Returns name as the file system compares it: Windows file names are case-blind (ENABLE.TXT is
// enable.txt).
std::string Folded(std::string name) {
#ifdef _WIN32
  // Only the letters A to Z are folded, by adding 32: 'E' is 69 and becomes 101, 'e'. On other
  // systems the name is returned unchanged.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
#endif
  return name;
}

// Returns true when name is the name of one of the batch's own files, or of any payment or total
// file a batch could hold.
bool Is_Batch_File_Name(const std::string& given) {
  const std::string name = Folded(given);
  // Both sides go through Folded, so the constants may be spelled in either case.
  for (const char* file : {FLAG_FILE, TRANS_HISTORY_FILE, REPORT_FILE, REPORT_JSON_FILE,
                           REPORT_HTML_FILE, REPORT_SIG_FILE, LOCK_FILE_NAME}) {
    if (name == Folded(file)) return true;
  }
  auto is_txt_with_prefix = [&name](const std::string& prefix) {
    // The length test keeps prefix and suffix from overlapping and the last offset from going
    // below zero. "Total_.txt" has 10 characters, 6 + 4, and just passes.
    return name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
  };
  // Matching by pattern also covers lines and totals that this batch does not have, such as
  // paymentData_7009.txt.
  return is_txt_with_prefix(Folded("paymentData_")) || is_txt_with_prefix(Folded("Total_"));
}

// Reports the exception being handled on stderr, as out_of_memory for std::bad_alloc, and returns
// EXIT_FAILED. Called only from a catch block.
int Report_Exception(const char* out_of_memory) noexcept {
  // Rethrowing lets one function sort out the exception for all the callers' catch (...) blocks.
  // With no exception being handled, the bare throw would end the program.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first for the caller's own
    // text to be used.
    Diagnose_Raw(out_of_memory);
  } catch (const std::exception& error) {
    Diagnose_Raw(error.what());
  } catch (...) {
    Diagnose_Raw("an unknown exception ended the run");
  }
  return EXIT_FAILED;
}

}  // namespace

// The strings built while parsing can throw, and an exception leaving a noexcept function would
// end the program; the catch turns it into EXIT_FAILED.
int Read_Command_Line(int argc, char** argv, Command_Line* line) noexcept {
  try {
    return Parse(argc, argv, line);
  } catch (...) {
    return Report_Exception("out of memory while reading the command line; nothing is done");
  }
}

// Takes the line by pointer because it may fill in the date. It has to run while the process is
// still in the directory it was started in.
int Take_Archive_Root(Command_Line* line) noexcept {
  if (line->archive.empty()) return GO_ON;
  try {
    std::error_code error;
    fs::path root = fs::absolute(line->archive, error);
    if (error) return Usage_Error(line->archive + ": cannot resolve this path: " + error.message());
    // The archive needs a day even without --date. Storing it in line gives later users of line
    // the same day, even if midnight passes: the first ten characters of 2024-03-05T23:59:59Z are
    // 2024-03-05.
    if (line->date.empty()) line->date = Utc_Now_Iso8601().substr(0, 10);
    std::string problem;
    // Normalising works on the text alone and follows no links: "/srv/a/../kept/" becomes
    // "/srv/kept/", and the loop below then drops the final slash. A root of "/" keeps its single
    // character.
    std::string path = root.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!Ask_For_Archive(path, line->date, &problem)) {
      Diagnose("--archive " + problem);
      return EXIT_USAGE;
    }
    return GO_ON;
  } catch (...) {
    return Report_Exception("out of memory while checking the archive; nothing is done");
  }
}

// Changes the directory of the whole process, so relative paths used from here on are taken in the
// batch directory.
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
    return Report_Exception("out of memory while entering the batch directory; nothing is done");
  }
}

// Must run after Enter_Batch_Directory: both the resolving of a relative path and the comparison
// with current_path depend on it.
int Take_Ledger_Path(const Command_Line& line) noexcept {
  if (line.ledger.empty()) return GO_ON;
  try {
    // The path with every existing link resolved, so that no other spelling (dir/../x, a
    // symbolic link) can name a batch file.
    std::error_code error;
    // Making the path absolute first ensures that it has a parent to compare below.
    // weakly_canonical then accepts a file that does not exist yet, resolving the part that does.
    fs::path path = fs::absolute(line.ledger, error);
    if (!error) path = fs::weakly_canonical(path, error);
    if (error) return Usage_Error(line.ledger + ": cannot resolve this path: " + error.message());
    // A path that does not exist gives false here, so a new ledger file passes.
    if (fs::is_directory(path, error)) {
      return Usage_Error("--ledger " + line.ledger + ": is a directory");
    }
    fs::path parent = path.parent_path();
    // equivalent asks the file system whether both are the same directory, and does not compare
    // spellings. It gives false when the parent does not exist. The name test applies only inside
    // the batch directory; elsewhere such names are allowed.
    if (fs::equivalent(parent, fs::current_path(), error) &&
        Is_Batch_File_Name(path.filename().string())) {
      return Usage_Error("--ledger " + line.ledger +
                         ": names one of the batch's own files; choose another file");
    }
    // The path is handed over as the user gave it; the resolved form served only for the checks.
    if (!Ask_For_Ledger(line.ledger.c_str())) {
      // Only the first 60 characters are shown, to keep the message short when the path itself is
      // overlong.
      return Usage_Error("--ledger " + line.ledger.substr(0, 60) + "...: the path is too long");
    }
    return GO_ON;
  } catch (...) {
    return Report_Exception("out of memory while checking the ledger path; nothing is done");
  }
}

// Follows the same steps as Take_Ledger_Path and likewise needs the batch directory to be current,
// but also insists on an existing parent directory.
int Take_Metrics_Path(const Command_Line& line) noexcept {
  if (line.metrics.empty()) return GO_ON;
  try {
    std::error_code error;
    fs::path path = fs::absolute(line.metrics, error);
    if (!error) path = fs::weakly_canonical(path, error);
    if (error) return Usage_Error(line.metrics + ": cannot resolve this path: " + error.message());
    const std::string given = "--metrics " + line.metrics;
    if (fs::is_directory(path, error)) return Usage_Error(given + ": is a directory");
    fs::path parent = path.parent_path();
    // The parent is tested before equivalent is asked, so a missing directory gets its own
    // message.
    if (!fs::is_directory(parent, error)) {
      return Usage_Error(given + ": its directory " + parent.string() + " does not exist");
    }
    if (fs::equivalent(parent, fs::current_path(), error) &&
        Is_Batch_File_Name(path.filename().string())) {
      return Usage_Error(given + ": names one of the batch's own files; choose another file");
    }
    // Unlike the ledger, the resolved absolute path is handed over, so its length is what counts
    // against the limit, while the message shows the path as given.
    if (!Ask_For_Metrics(path.string().c_str())) {
      return Usage_Error("--metrics " + line.metrics.substr(0, 60) + "...: the path is too long");
    }
    return GO_ON;
  } catch (...) {
    return Report_Exception("out of memory while checking the metrics path; nothing is done");
  }
}
