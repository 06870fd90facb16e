// The batch's global results: the two operator totals and the two last tags, and the counts that
// let an operator check them.
#pragma once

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

// The control figures of one run.
struct Batch_Counts {
  File_Counts payment_files[6];  // in loading order: 5001, 7001 to 7005
  std::vector<Rejected_Line> rejected;
  long long ordinary_bus_records = 0;
  int64_t ordinary_bus_won = 0;
  long long ordinary_metro_records = 0;
  int64_t ordinary_metro_won = 0;
  long long transfer_cards = 0;
  long long transfer_records = 0;
  int64_t transfer_paid_won = 0;
  int64_t transfer_bus_won = 0;    // credited to bus by the split
  int64_t transfer_metro_won = 0;  // credited to metro by the split
  // For the report page: the transfer records moved out of each payment list (same order as
  // payment_files) and the Won they paid, and how many transfer cards have n records.
  long long transfer_line_records[6] = {};
  int64_t transfer_line_paid_won[6] = {};
  long long cards_by_records[64] = {};                    // [n]: cards of n records, n below 64
  std::map<long long, long long> large_cards_by_records;  // records (64 or more) -> cards
};
extern Batch_Counts Counts;

// Counts one transfer card of `records` records in the histogram of Counts: an array step for the
// usual few records, a map for the rare large card.
inline void Count_Transfer_Card(long long records) {
  if (records < 64) {
    ++Counts.cards_by_records[records];
  } else {
    ++Counts.large_cards_by_records[records];
  }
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
