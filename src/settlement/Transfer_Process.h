// Transfer settlement: the fifth batch step. Each transfer card's fares are split between the bus
// and the metro operator by a cumulative proportional rule.
#pragma once

#include <cstdint>
#include <vector>

#include "records/History_Node.h"

// Added to a group's fare total to form the divisor of every share, in Won.
constexpr int32_t BASE_FARE = 1050;

// One row of the group table: one record of the group.
struct Arr_Row {
  int32_t tag;
  int32_t mode;  // the record's mode, widened with its sign
  int32_t fee;
};

// The group table: the records of one card, as many as the card has.
using Arr = std::vector<Arr_Row>;

// The figures of one settled group, collected for the transfer ledger.
struct Group_Figures {
  char card_id[CARD_ID_MAX + 1];  // the group's card id, zero-terminated
  int64_t records;
  int64_t paid_won;
  int64_t bus_won;    // credited to bus
  int64_t metro_won;  // credited to metro
};

// Null unless a ledger is asked for. Otherwise Transfer_Process empties it and appends the
// figures of each group in turn: O(groups) memory, and nothing at all in a run without a ledger.
extern std::vector<Group_Figures>* Group_Ledger;

enum Calculate_Status {
  CALCULATED,  // every share is credited
  NO_DIVISOR,  // the group total is -BASE_FARE: nothing is credited
};

// Reads "trans_history.txt" back into list T and settles each group of consecutive records of one
// card into Total_bus_fee and Total_metro_fee. Throws Run_Failure when the file cannot be read
// back whole.
void Transfer_Process();

// Empties the group table.
void reset_Arr(Arr* table);

// Orders the rows ascending by tag exactly as the exchange sort does: for i, for j > i, swap rows
// i and j when row i's tag is greater. Equal tags end in that sort's order, which is the contract.
// O(n log n) time for any tags (Exchange_Order); a table of at most 16 rows takes the exchange
// sort itself.
void Sort_Group(Arr* table);

// Adds the shares of one sorted group to the totals. Row i, when its fee is not 0, earns
// (float)(T * C_i / (T + BASE_FARE)) + 0.5 truncated toward zero, where T is the group's fee total
// and C_i the sum of the fees of rows 0 to i; it goes to *bus_total for mode 1 and to *metro_total
// for mode 0, and other modes earn nothing. Returns NO_DIVISOR, crediting nothing, when
// T + BASE_FARE is 0. Throws Run_Failure when a total would leave the 64-bit range.
Calculate_Status calculate(const Arr& table, int64_t* bus_total, int64_t* metro_total);
