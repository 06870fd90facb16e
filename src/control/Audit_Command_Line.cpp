// SPDX-License-Identifier: Apache-2.0
// Reading fare-settle --audit's command line with getopt_long.
#include "control/Audit_Command_Line.h"

#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "control/Exit_Status.h"
#include "platform/Option_Problem.h"

namespace {

// Turns the arguments of an audit into an Audit_Line, or into one usage message and an exit
// status. Read_Audit_Line looks for a help request first, then lets getopt_long split the
// arguments and hands each option to Take, which stores its value. The helpers return a problem as
// text, empty when there is none, and the first problem ends the reading through Usage. Checks
// that span two options wait until the loop is done. Values arrive through getopt's global optarg,
// so two threads must not read command lines at once.
constexpr char AUDIT_HELP[] =
    "Usage: fare-settle --audit ROOT [--trust-key FILE[@FROM..TO]]...\n"
    "                   [--from DAY] [--to DAY] [--statement FILE] [--threads N]\n"
    "\n"
    "Audits the archived days in ROOT (made by --archive), in order: each day's\n"
    "signature by a key trusted for that day, its re-settlement from the archived\n"
    "payment files, and its link to the entry before it; then prints the period's\n"
    "statement. Days are audited side by side, one process each.\n"
    "\n"
    "  --trust-key FILE[@FROM..TO]\n"
    "                     an Ed25519 public key (PEM) trusted for the days FROM to TO\n"
    "                     (YYYY-MM-DD, either may be left out); may be given again\n"
    "  --from DAY, --to DAY\n"
    "                     audit only these days; the first day's link to the day\n"
    "                     before it is checked too\n"
    "  --statement FILE   also write the statement as JSON to FILE\n"
    "  --threads N        audit N days at once (default: every hardware thread)\n"
    "\n"
    "Exit status: 0 audited; 1 the audit could not be made; 2 usage; 4 a difference\n"
    "or a broken link; 5 a signature that no key trusted for its day holds.\n";

// Starting at 256 keeps these codes apart from the single characters getopt_long also returns,
// such as 'h', '?' and ':'.
enum Audit_Option {
  AUDIT_OPTION = 256,
  TRUST_KEY_OPTION,
  FROM_OPTION,
  TO_OPTION,
  STATEMENT_OPTION,
  THREADS_OPTION,
  HELP_OPTION,
};

constexpr int MAX_THREADS = 256;

// Returns the thread count text gives, as the run's --threads takes it: digits only, 1 to
// MAX_THREADS; 0 for anything else.
int Thread_Count_Of(const char* text) {
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = n * 10 + (*c - '0');
    // Checking after each digit also prevents overflow: n is at most 256 before a step, so it
    // never passes 2569. "300" goes 3, 30, 300 and gives 0.
    if (n > MAX_THREADS) return 0;
  }
  return n;
}

int Usage(const std::string& problem) {
  (void)std::fprintf(stderr, "fare-settle: %s; try 'fare-settle --audit --help'\n",
                     problem.c_str());
  return EXIT_USAGE;
}

// Reads FILE[@FROM..TO] into *key. Returns the problem, or an empty string.
std::string Key_Of(const std::string& text, Trusted_Key_Option* key) {
  const size_t at = text.rfind('@');
  const size_t dots = at == std::string::npos ? std::string::npos : text.find("..", at);
  if (dots == std::string::npos) {
    key->path = text;
  } else {
    key->path = text.substr(0, at);
    key->from = text.substr(at + 1, dots - at - 1);
    key->to = text.substr(dots + 2);
    for (const std::string* day : {&key->from, &key->to}) {
      if (!day->empty() && !Is_Audit_Day(day->c_str())) {
        return "option --trust-key needs days as YYYY-MM-DD after '@', not '" + *day + "'";
      }
    }
    // Plain string comparison orders days correctly because both have the fixed YYYY-MM-DD width.
    // Equal days pass and make a range of one day.
    if (!key->from.empty() && !key->to.empty() && key->from > key->to) {
      return "option --trust-key: " + key->from + " comes after " + key->to;
    }
  }
  // Reached for an empty value and also for one such as "@2024-01-01..", whose days are valid but
  // whose path is empty.
  if (key->path.empty()) return "option --trust-key needs a file name";
  return std::string();
}

// Reads the value of an option that takes a day.
std::string Day_Of(const char* name, const char* value, std::string* day) {
  // A stored day is never empty, so a non-empty string means the option was already given.
  if (!day->empty()) return std::string("option ") + name + " is given twice";
  if (!Is_Audit_Day(value)) {
    return std::string("option ") + name + " needs a day as YYYY-MM-DD, not '" + value + "'";
  }
  *day = value;
  return std::string();
}

// The options of --audit.
const option AUDIT_LONG_OPTIONS[] = {{"audit", required_argument, nullptr, AUDIT_OPTION},
                                     {"trust-key", required_argument, nullptr, TRUST_KEY_OPTION},
                                     {"from", required_argument, nullptr, FROM_OPTION},
                                     {"to", required_argument, nullptr, TO_OPTION},
                                     {"statement", required_argument, nullptr, STATEMENT_OPTION},
                                     {"threads", required_argument, nullptr, THREADS_OPTION},
                                     {"help", no_argument, nullptr, HELP_OPTION},
                                     {nullptr, 0, nullptr, 0}};

// Reads one option into *line. Returns the problem, or an empty string.
std::string Take(int code, char** argv, Audit_Line* line) {
  switch (code) {
    case AUDIT_OPTION:
      if (!line->root.empty()) return "option --audit is given twice";
      if (*optarg == '\0') return "option --audit needs a directory name, not an empty one";
      line->root = optarg;
      return std::string();
    case TRUST_KEY_OPTION: {
      Trusted_Key_Option key;
      std::string problem = Key_Of(optarg, &key);
      // The key is added only once it has parsed without a problem. Repeats are allowed here, and
      // the keys keep their command-line order.
      if (problem.empty()) line->keys.push_back(key);
      return problem;
    }
    case FROM_OPTION:
      return Day_Of("--from", optarg, &line->from);
    case TO_OPTION:
      return Day_Of("--to", optarg, &line->to);
    case STATEMENT_OPTION:
      if (!line->statement.empty()) return "option --statement is given twice";
      if (*optarg == '\0') return "option --statement needs a file name, not an empty one";
      line->statement = optarg;
      return std::string();
    case THREADS_OPTION:
      // Zero means "not given", and since a value of 0 is refused below, a stored count is never
      // mistaken for it.
      if (line->threads != 0) return "option --threads is given twice";
      line->threads = Thread_Count_Of(optarg);
      if (line->threads == 0) {
        return std::string("option --threads needs a whole number from 1 to ") +
               std::to_string(MAX_THREADS) + ", not '" + optarg + "'";
      }
      return std::string();
    // Takes getopt_long's codes for an unknown option or a missing value. The help codes do not
    // get here, because the caller leaves its loop first.
    default:
      return Option_Problem(code, argv, AUDIT_LONG_OPTIONS);
  }
}

}  // namespace

bool Is_Audit_Day(const char* text) {
  // The length is tested first, so the fixed positions read here and below lie inside the text.
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // atoi stops at the first character that is not a digit, so "2024-02-30" gives 2024, 2 and 30
  // without being cut up.
  const int y = std::atoi(text), m = std::atoi(text + 5), d = std::atoi(text + 8);
  using namespace std::chrono;
  // The calendar check refuses days that have the right form but do not exist: 2023-02-29 fails,
  // 2024-02-29 passes.
  return year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)))
      .ok();
}

bool Is_Audit_Command(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // The 8 is the length of "--audit=", so the joined form matches whatever its value, while a
    // longer word such as "--auditor" does not.
    if (std::strcmp(argv[i], "--audit") == 0 || std::strncmp(argv[i], "--audit=", 8) == 0) {
      return true;
    }
  }
  return false;
}

int Read_Audit_Line(int argc, char** argv, Audit_Line* line) noexcept {
  try {
    // A help asked for anywhere wins, also as the value --audit would take ("--audit --help").
    bool help = false;
    for (int i = 1; i < argc; ++i) {
      help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    }
    // Silences getopt's own messages, so that Usage prints the only line. Setting optind to 1
    // starts the scan at the first argument, even if getopt has run before in this process.
    opterr = 0;
    optind = 1;
    // The '+' stops at the first argument that is not an option, which is then reported below. The
    // ':' makes a missing value return ':' instead of '?', so the two errors can be told apart.
    for (int code;
         !help && (code = getopt_long(argc, argv, "+:h", AUDIT_LONG_OPTIONS, nullptr)) != -1;) {
      // The scan above knows only the exact spellings, but getopt_long also accepts a unique
      // abbreviation such as "--hel", so help can still turn up here.
      help = code == 'h' || code == HELP_OPTION;
      if (help) break;
      std::string problem = Take(code, argv, line);
      if (!problem.empty()) return Usage(problem);
    }
    if (help) {
      (void)std::fputs(AUDIT_HELP, stdout);
      // Flushing brings out a write error that buffering would hide, such as a full disk behind a
      // redirected stdout.
      return std::fflush(stdout) == 0 ? EXIT_SETTLED : EXIT_FAILED;
    }
    if (optind < argc) return Usage(std::string("unexpected argument '") + argv[optind] + "'");
    // Compared only after the loop, since --from and --to may come in either order.
    if (!line->from.empty() && !line->to.empty() && line->from > line->to) {
      return Usage("option --from " + line->from + " comes after --to " + line->to);
    }
    return -1;
  } catch (const std::exception& error) {
    return Usage(error.what());
  }
}
