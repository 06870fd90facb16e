// SPDX-License-Identifier: Apache-2.0
// fare-report: one HTML page over many settled days. Reads Settlement_Report.json in each
// directory given (one directory per day) and writes the page of Render_Days_Page to a file or
// stdout. A directory without a readable report, or with one of a newer format, is left out with
// one line on stderr.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Fare_Version.h"
#include "platform/Option_Problem.h"
#include "report/Report_Nesting.h"
#include "report/Report_Page.h"

namespace {

constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_NO_DAY = 1;
constexpr int EXIT_USAGE_ERROR = 2;

constexpr char REPORT_JSON[] = "Settlement_Report.json";

constexpr char HELP[] =
    "Usage: fare-report [-o FILE] DIR...\n"
    "       fare-report --help | --version\n"
    "\n"
    "Writes one self-contained HTML page over many settled days: a table of the days\n"
    "(status, totals, records, warnings), a line chart of each operator's total per\n"
    "day, and a mark on a day whose bus share of the transfer credit lies more than\n"
    "5 percentage points from the median of the days. Each DIR is one day's batch\n"
    "directory holding Settlement_Report.json; the days are shown in the order\n"
    "given. Over an archive (fare-report ROOT/*/) a correction DAY.N takes the\n"
    "place of the day it corrects.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the page to FILE instead of stdout\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "A DIR without a readable report, or with a report of a newer format, is named\n"
    "on stderr and left out.\n"
    "\n"
    "Exit status:\n"
    "  0  the page is written\n"
    "  1  no day could be read, or the page could not be written\n"
    "  2  the command line was wrong\n";

// Diagnostics on stderr: nothing is left to do when writing them fails.
int Usage_Error(const std::string& problem) {
  (void)std::fprintf(stderr, "fare-report: %s; try 'fare-report --help'\n", problem.c_str());
  return EXIT_USAGE_ERROR;
}

// Reads DIR/Settlement_Report.json into *doc. Returns false, after one line on stderr, when it is
// missing, not JSON or of a newer format.
bool Read_Day_Report(const std::string& dir, Report_Json* doc) {
  std::string path = dir + "/" + REPORT_JSON;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    (void)std::fprintf(stderr, "fare-report: %s: no report to read; this day is left out\n",
                       path.c_str());
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The nesting is counted before a tree is built: the page's walks recurse.
  if (!in.bad() && Nests_Deeper_Than(text, REPORT_NESTING_MAX)) {
    (void)std::fprintf(stderr, "fare-report: %s: not a JSON report (%s); this day is left out\n",
                       path.c_str(), Nesting_Refusal(REPORT_NESTING_MAX).c_str());
    return false;
  }
  *doc = Report_Json::parse(text, nullptr, false);
  if (in.bad() || doc->is_discarded() || !doc->is_object()) {
    (void)std::fprintf(stderr, "fare-report: %s: not a JSON report; this day is left out\n",
                       path.c_str());
    return false;
  }
  auto format = doc->find("format");
  if (format == doc->end() || !format->is_number_integer()) {
    (void)std::fprintf(stderr, "fare-report: %s: no \"format\"; this day is left out\n",
                       path.c_str());
    return false;
  }
  if (format->get<long long>() > REPORT_FORMAT_READ) {
    (void)std::fprintf(
        stderr,
        "fare-report: %s: format %lld is newer than this program reads (%d); this day "
        "is left out\n",
        path.c_str(), format->get<long long>(), REPORT_FORMAT_READ);
    return false;
  }
  return true;
}

// Returns the day's name: the directory's last component.
std::string Day_Name(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  size_t slash = dir.find_last_of("/\\");
  return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

// Reads an archive entry's name, DAY or its correction DAY.N, into *day and *n (0 for DAY).
// Returns false for any other name.
bool Archive_Entry(const std::string& name, std::string* day, long long* n) {
  if (name.size() < 10 || name[4] != '-' || name[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  *day = name.substr(0, 10);
  *n = 0;
  if (name.size() == 10) return true;
  if (name[10] != '.' || name.size() == 11 || name.size() > 20) return false;
  for (size_t i = 11; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    *n = *n * 10 + (name[i] - '0');
  }
  return true;
}

// Keeps one row per archived day, at the place of its first entry given: a day's newest entry
// (its last correction DAY.N) takes the row, so that ROOT/*/ of an archive, in whatever order the
// shell sorts DAY/ and DAY.1/, shows each day once.
void Keep_Newest_Entries(std::vector<Report_Json>* days, std::vector<std::string>* names) {
  std::vector<Report_Json> kept_days;
  std::vector<std::string> kept_names;
  std::vector<long long> kept_n;
  for (size_t i = 0; i < days->size(); ++i) {
    std::string day, other;
    long long n = 0, other_n = 0;
    size_t row = 0;
    const bool entry = Archive_Entry((*names)[i], &day, &n);
    while (entry && row < kept_names.size() &&
           !(Archive_Entry(kept_names[row], &other, &other_n) && other == day)) {
      ++row;
    }
    if (!entry || row == kept_names.size()) {
      kept_days.push_back(std::move((*days)[i]));
      kept_names.push_back((*names)[i]);
      kept_n.push_back(n);
    } else if (n > kept_n[row]) {
      kept_days[row] = std::move((*days)[i]);
      kept_names[row] = (*names)[i];
      kept_n[row] = n;
    }
  }
  *days = std::move(kept_days);
  *names = std::move(kept_names);
}

bool Write_Page(const std::string& page, const std::string& out_path) {
  FILE* out = out_path.empty() ? stdout : std::fopen(out_path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(("fare-report: " + out_path).c_str());
    return false;
  }
  bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  int error = errno;
  if ((out == stdout ? std::fflush(out) : std::fclose(out)) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    (void)std::fprintf(stderr, "fare-report: %s: write failed: %s\n",
                       out_path.empty() ? "standard output" : out_path.c_str(),
                       std::strerror(error));
  }
  return written;
}

// Prints text on stdout. Returns EXIT_WRITTEN, or EXIT_NO_DAY after one line on stderr saying why
// it cannot be written.
int Print(const std::string& text) {
  bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) == 0 && written) return EXIT_WRITTEN;
  (void)std::fprintf(stderr, "fare-report: standard output: write failed: %s\n",
                     std::strerror(errno));
  return EXIT_NO_DAY;
}

int Run(int argc, char** argv) {
  // Codes of their own for the long options, so that a rejected one is named as it was given.
  enum { HELP_OPTION = FIRST_LONG_OPTION, VERSION_OPTION, OUTPUT_OPTION };
  static const option LONG_OPTIONS[] = {{"help", no_argument, nullptr, HELP_OPTION},
                                        {"version", no_argument, nullptr, VERSION_OPTION},
                                        {"output", required_argument, nullptr, OUTPUT_OPTION},
                                        {nullptr, 0, nullptr, 0}};
  std::string out_path;
  opterr = 0;  // its messages are replaced by the one-line usage errors
  for (int code; (code = getopt_long(argc, argv, ":ho:", LONG_OPTIONS, nullptr)) != -1;) {
    if (code == 'h' || code == HELP_OPTION) {
      return Print(HELP);
    }
    if (code == VERSION_OPTION) {
      return Print("fare-report " FARE_VERSION_TEXT "\n" FARE_COPYRIGHT_TEXT);
    }
    if (code != 'o' && code != OUTPUT_OPTION) {
      return Usage_Error(Option_Problem(code, argv, LONG_OPTIONS));
    }
    if (*optarg == '\0') return Usage_Error("option -o needs a file name");
    out_path = optarg;
  }
  if (optind >= argc) return Usage_Error("no directory given");
  std::vector<Report_Json> days;
  std::vector<std::string> names;
  for (int i = optind; i < argc; ++i) {
    Report_Json doc;
    if (!Read_Day_Report(argv[i], &doc)) continue;
    days.push_back(std::move(doc));
    names.push_back(Day_Name(argv[i]));
  }
  if (days.empty()) {
    (void)std::fprintf(stderr, "fare-report: no day could be read; no page is written\n");
    return EXIT_NO_DAY;
  }
  Keep_Newest_Entries(&days, &names);
  return Write_Page(Render_Days_Page(days, names), out_path) ? EXIT_WRITTEN : EXIT_NO_DAY;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {  // memory exhausted, most likely
    (void)std::fprintf(stderr, "fare-report: %s; no page is written\n", error.what());
    return EXIT_NO_DAY;
  }
}
