// SPDX-License-Identifier: Apache-2.0
// What --verify takes from a run's Settlement_Report.json: the run's status and identity, and each
// payment file's size and SHA-256 as the run found them. The document is read strictly: every
// number in it must be an integer in the signed 64-bit range. The field names are those of
// Report_Schema.h.
#pragma once

#include <string>
#include <vector>

// One payment file as the report recorded it.
struct Reported_File {
  std::string name;
  bool present = false;  // false: the file was missing at the run
  long long size = 0;
  std::string sha256;    // 64 lower-case hex digits; empty when missing
  bool changed = false;  // it changed while the run read it
};

struct Run_Report {
  std::string status;          // "settled", "settled with warnings" or "failed"
  std::string failure_reason;  // for "failed"; may be empty
  // The run's own identity, which a re-settlement cannot know: its version, business date,
  // directory (a settled directory may be verified where it was moved), times and the poll
  // that gave the go-ahead (0 when none did).
  std::string version, business_date, directory, started, finished;
  int go_ahead_poll = 0;
  std::string repeats;  // the date of the batch it repeated, when it did; else empty
  std::vector<Reported_File> files;
  // The archive link of a run with --archive (see Report_Schema.h); archived false without one.
  bool archived = false;
  std::string archive_entry, archive_previous, archive_previous_sha256;  // empty for null
  int format = 0;                                                        // the document's "format"
  // An archived day's report holds trans_history.txt's size and SHA-256 in place of the file.
  long long history_size = 0;
  std::string history_sha256;
};

// Returns true when status is that of a run that settled.
bool Is_Settled_Status(const std::string& status);

// Parses the report's text into *report. Returns false with *error saying what is wrong (not JSON,
// a field missing or of the wrong type, a number that is not an integer in range) otherwise.
bool Parse_Run_Report(const std::string& text, Run_Report* report, std::string* error);
