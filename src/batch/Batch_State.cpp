// SPDX-License-Identifier: Apache-2.0
// The batch's global results.
#include "batch/Batch_State.h"

#include "platform/Diagnostics.h"

// Holds the totals, last tags and counts of a run in global variables, with helpers that tally
// warnings and sum per-file counts. Being globals, they start at zero, so counting needs no set-up
// call. The sums are worked out anew at each call, so they show only what has been counted so far.
int64_t Total_bus_fee;
int64_t Total_metro_fee;
int32_t bus_LastTag;
int32_t metro_LastTag;
Batch_Counts Counts;

const char* Warning_Kind_Name(Warning_Kind kind) {
  switch (kind) {
    case WARN_NUMBER_FIELD_OTHER_CHARS:
      return "number field with other characters";
    case WARN_CARD_ID_ENDS_IN_CR:
      return "card id ends in a carriage return";
    case WARN_BYTE_ORDER_MARK:
      return "byte-order mark";
    case WARN_HEADER_LIKE_LINE:
      return "header-like line";
    case WARN_FILE_MISSING:
      return "file missing";
    case WARN_FILE_CHANGED:
      return "changed while being read";
    case WARN_GO_AHEAD_NOT_RECEIVED:
      return "go-ahead not received";
    case WARN_REPEATED_BATCH:
      return "repeated batch";
    case WARNING_KIND_COUNT:
      break;
  }
  return "?";
}

void Add_Warning(int file, Warning_Kind kind, long long line, const char* text, size_t len) {
  // A negative file picks the run's own tallies. Any other value is used as an index unchecked, so
  // it must be 0 to 5.
  Warning_Tally& tally = file < 0 ? Counts.run_warnings[kind] : Counts.warnings[file][kind];
  ++tally.count;
  // The count has already risen, so only the details are capped: seven warnings with line numbers
  // give count 7 but lines_kept 5.
  if (line > 0 && tally.lines_kept < WARNING_LINES_KEPT) {
    tally.first_texts[tally.lines_kept] = text == nullptr ? "" : Visible(text, len);
    tally.first_lines[tally.lines_kept++] = line;
  }
}

long long Warnings_Total() {
  long long total = 0;
  for (const Warning_Tally& t : Counts.run_warnings) total += t.count;
  for (const auto& file : Counts.warnings) {
    for (const Warning_Tally& t : file) total += t.count;
  }
  return total;
}

long long Records_Loaded() {
  long long total = 0;
  for (const File_Counts& f : Counts.payment_files) total += f.records_loaded;
  return total;
}

long long Rejected_Total() {
  long long total = 0;
  for (const File_Counts& f : Counts.payment_files) total += f.lines_rejected;
  return total;
}

void Fail_Total_Overflow() {
  Fail_Run("a fare total leaves the 64-bit range; no result is written");
}
