// SPDX-License-Identifier: Apache-2.0
// The batch's global results: the two operator totals and the two last tags, and the counts that
// let an operator check them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/Load_History_File.h"

// Fare totals in Won. 64 bits: a real day's metro total passes the 32-bit range.
extern int64_t Total_bus_fee;
extern int64_t Total_metro_fee;
// The tag on the last loaded line of the bus file, and the greatest of those of the metro files.
extern int32_t bus_LastTag;
extern int32_t metro_LastTag;

// The kinds of warning: a line or a file that settled, but that an operator should look at.
// The first four are odd lines of a payment file; the last two are the run's own.
enum Warning_Kind {
  WARN_NUMBER_FIELD_OTHER_CHARS,
  WARN_CARD_ID_ENDS_IN_CR,
  WARN_BYTE_ORDER_MARK,
  WARN_HEADER_LIKE_LINE,
  WARN_FILE_MISSING,
  // Its bytes changed while the run read it: in reports of earlier versions only, since such a
  // file now fails the run.
  WARN_FILE_CHANGED,
  WARN_GO_AHEAD_NOT_RECEIVED,
  WARN_REPEATED_BATCH,  // the payment files are those of the report the run replaced
  WARNING_KIND_COUNT
};

// Returns the kind's name as the reports print it, e.g. "byte-order mark".
const char* Warning_Kind_Name(Warning_Kind kind);

// How many warnings of one kind one file (or the run) gave, and the line numbers and visible texts
// of the first ones (none for a kind that is not about a line).
constexpr int WARNING_LINES_KEPT = 5;
struct Warning_Tally {
  long long count = 0;
  int lines_kept = 0;
  long long first_lines[WARNING_LINES_KEPT] = {};
  std::array<std::string, WARNING_LINES_KEPT> first_texts;
};

// The size and digest of the bytes of one payment file that the loader parsed.
struct File_Digest {
  bool present = false;
  bool changed = false;  // as an earlier version's report records it (WARN_FILE_CHANGED)
  long long size = 0;    // bytes parsed
  std::string sha256;    // 64 hex digits; empty when missing
};

// Who ran and when: filled by the run's control.
// Milliseconds slept before each poll of the flag, and the most polls made before the wait ends
// without a go-ahead.
constexpr int POLL_INTERVAL_MS = 1000;
constexpr int POLL_LIMIT = 180;

struct Run_Identity {
  std::string version;        // of the program that ran, as --version gives it
  std::string business_date;  // YYYY-MM-DD: --date, or the UTC day the run started
  std::string directory;      // the batch directory's full path
  std::string started;        // ISO 8601 UTC, taken when the run starts
  std::string finished;       // taken just before the reports are written
  int go_ahead_poll = 0;      // the poll at which the flag read 1; 0 when it never did
  // The business date of the report the run replaced when it settled the very same payment
  // files (WARN_REPEATED_BATCH); empty otherwise.
  std::string repeats;
};

// Cards of fewer records than this are counted in an array, larger ones in a map.
constexpr int SMALL_CARD_RECORDS = 64;

// The control figures of one run.
struct Batch_Counts {
  File_Counts payment_files[6];        // in loading order: 5001, 7001 to 7005
  std::array<File_Digest, 6> digests;  // same order
  Run_Identity run;
  // Per payment file (same order) and kind; the run's own warnings are in run_warnings.
  std::array<std::array<Warning_Tally, WARNING_KIND_COUNT>, 6> warnings;
  std::array<Warning_Tally, WARNING_KIND_COUNT> run_warnings;
  Rejected_Lines rejected;  // the lines of every payment file, with their visible texts
  long long ordinary_bus_records = 0;
  int64_t ordinary_bus_won = 0;
  long long ordinary_metro_records = 0;
  int64_t ordinary_metro_won = 0;
  long long metro_line_records[5] = {};  // 7001 to 7005
  int64_t metro_line_won[5] = {};
  long long transfer_cards = 0;
  long long transfer_records = 0;
  int64_t transfer_paid_won = 0;
  int64_t transfer_bus_won = 0;    // credited to bus by the split
  int64_t transfer_metro_won = 0;  // credited to metro by the split
  // For the report page: the transfer records moved out of each payment list (same order as
  // payment_files) and the Won they paid, and how many transfer cards have n records.
  long long transfer_line_records[6] = {};
  int64_t transfer_line_paid_won[6] = {};
  long long cards_by_records[SMALL_CARD_RECORDS] = {};    // [n]: cards of n records
  std::map<long long, long long> large_cards_by_records;  // records (64 or more) -> cards
};
extern Batch_Counts Counts;

// Counts one warning of kind for payment file `file` (its index in loading order; -1 for the
// run), at line number `line` (0 when it is not about a line) whose len bytes at text are kept,
// made visible, when it is one of the first.
void Add_Warning(int file, Warning_Kind kind, long long line, const char* text = nullptr,
                 size_t len = 0);

// Returns the number of warnings of the run and of every file.
long long Warnings_Total();

// Returns the number of records the six payment files gave.
long long Records_Loaded();

// Returns the number of lines the six payment files gave no record for.
long long Rejected_Total();

// Counts one card of `records` records in a histogram of transfer cards by their records: an
// array step for the usual few records, a map for the rare large card.
inline void Count_Card(long long records, long long (&small)[SMALL_CARD_RECORDS],
                       std::map<long long, long long>* large) {
  if (records < SMALL_CARD_RECORDS) {
    ++small[records];
  } else {
    ++(*large)[records];
  }
}

// Counts one transfer card of `records` records in the histogram of Counts.
inline void Count_Transfer_Card(long long records) {
  Count_Card(records, Counts.cards_by_records, &Counts.large_cards_by_records);
}

// Ends the run because a total would leave the 64-bit range. Throws Run_Failure.
[[noreturn]] void Fail_Total_Overflow();

// Adds amount to *total. Ends the run when the sum leaves the 64-bit range, since a wrapped
// total would be a wrong payment.
inline void Add_To_Total(int64_t* total, int64_t amount) {
  int64_t sum;
  if (__builtin_add_overflow(*total, amount, &sum)) Fail_Total_Overflow();
  *total = sum;
}
