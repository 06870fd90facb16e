// What --verify takes from a run's Settlement_Report.json: the run's status and each payment file's
// size and SHA-256 as the run found them.
#pragma once

#include <string>
#include <vector>

// One payment file as the report recorded it.
struct Reported_File {
  std::string name;
  bool present = false;  // false: the file was missing at the run
  long long size = 0;
  std::string sha256;  // 64 lower-case hex digits; empty when missing
};

struct Run_Report {
  std::string status;          // "settled", "settled with warnings" or "failed"
  std::string failure_reason;  // for "failed"; may be empty
  std::vector<Reported_File> files;
};

// Returns true when status is that of a run that settled.
bool Is_Settled_Status(const std::string& status);

// Parses the report's text into *report. Returns false with *error saying what is wrong (not JSON,
// a field missing or of the wrong type) otherwise.
bool Parse_Run_Report(const std::string& text, Run_Report* report, std::string* error);
