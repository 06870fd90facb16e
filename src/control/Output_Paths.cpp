// SPDX-License-Identifier: Apache-2.0
// Checking the paths of --ledger and --metrics.
#include "control/Output_Paths.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "batch/Batch_Files.h"
#include "control/Exit_Status.h"
#include "outputs/Metrics_File.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"

namespace fs = std::filesystem;

namespace {

bool metrics_refused = false;

// Returns name as the file system compares it: Windows file names are case-blind (ENABLE.TXT is
// enable.txt).
std::string Folded(std::string name) {
#ifdef _WIN32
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
  for (const char* file : {FLAG_FILE, TRANS_HISTORY_FILE, REPORT_FILE, REPORT_JSON_FILE,
                           REPORT_HTML_FILE, REPORT_SIG_FILE, LOCK_FILE_NAME}) {
    if (name == Folded(file)) return true;
  }
  auto is_txt_with_prefix = [&name](const std::string& prefix) {
    return name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
  };
  return is_txt_with_prefix(Folded("paymentData_")) || is_txt_with_prefix(Folded("Total_"));
}

// Returns what makes given unfit as the path of an output the run writes besides its batch, or ""
// when nothing does: it cannot be resolved, it names one of the batch's own files in the batch
// directory (by any spelling: dir/../x, a symbolic link), it is a directory, or its directory
// does not exist. The path is resolved only to be checked.
std::string Output_Path_Problem(const std::string& given) {
  std::error_code error;
  fs::path path = fs::absolute(given, error);
  if (!error) path = fs::weakly_canonical(path, error);
  if (error) return "cannot resolve this path: " + error.message();
  if (fs::equivalent(path.parent_path(), fs::current_path(), error) &&
      Is_Batch_File_Name(path.filename().string())) {
    return "names one of the batch's own files; choose another file";
  }
  if (fs::is_directory(path, error)) return "is a directory";
  if (!fs::is_directory(path.parent_path(), error)) {
    fs::path parent = fs::path(given).parent_path();
    return "its directory " + (parent.empty() ? path.parent_path() : parent).string() +
           " does not exist";
  }
  return "";
}

// The path shown in a message about option's path: cut when too long to be kept.
std::string Shown(const char* option, const std::string& path, bool too_long) {
  return std::string(option) + " " + (too_long ? path.substr(0, 60) + "..." : path);
}

}  // namespace

int Take_Ledger_Path(const Command_Line& line) noexcept {
  if (line.ledger.empty()) return GO_ON;
  try {
    std::string problem = Output_Path_Problem(line.ledger);
    if (problem.empty() && !Ask_For_Ledger(line.ledger.c_str())) {
      Diagnose(Shown("--ledger", line.ledger, true) +
               ": the path is too long; try 'fare-settle --help'");
      return EXIT_USAGE;
    }
    if (problem.empty()) return GO_ON;
    Diagnose(Shown("--ledger", line.ledger, false) + ": " + problem + "; try 'fare-settle --help'");
    return EXIT_USAGE;
  } catch (...) {  // memory ran out: say it without building a message
    Diagnose_Raw("out of memory while checking the ledger path; nothing is done");
    return EXIT_FAILED;
  }
}

int Take_Metrics_Path(const Command_Line& line) noexcept {
  metrics_refused = false;
  if (line.metrics.empty()) return GO_ON;
  try {
    std::string problem = Output_Path_Problem(line.metrics);
    bool too_long = problem.empty() && !Ask_For_Metrics(line.metrics.c_str());
    if (too_long) problem = "the path is too long";
    if (problem.empty()) return GO_ON;
    metrics_refused = true;
    Diagnose(Shown("--metrics", line.metrics, too_long) + ": " + problem +
             "; no metrics are written, the batch is settled all the same");
    return GO_ON;
  } catch (...) {  // memory ran out: say it without building a message
    Diagnose_Raw("out of memory while checking the metrics path; nothing is done");
    return EXIT_FAILED;
  }
}

bool Metrics_Refused() noexcept { return metrics_refused; }
