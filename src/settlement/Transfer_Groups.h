// SPDX-License-Identifier: Apache-2.0
// The settlement of list T's card groups: the order of one group's rows, the share of one row,
// the split of one sorted group, and the walk over a stretch of groups one after the other, which
// the threaded walk (Parallel_Settle.h) takes for one piece and falls back on.
#pragma once

#include <cstdint>

#include "records/History_Node.h"
#include "settlement/Group_Table.h"

// Null unless a ledger is asked for. Otherwise Transfer_Process empties it and appends the
// figures of each group in turn: O(groups) memory, and nothing at all in a run without a ledger.
extern std::vector<Group_Figures>* Group_Ledger;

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

// Fills *table with the rows of the card group that starts at first, in list order, and returns
// the record after the group: the next group's first, or T_tailer.
History_Node* Take_Group(History_Node* first, Arr* table);

// Returns the Won a group's rows paid. Fewer than 2^32 records of 32-bit fees: the sum of every
// group's cannot leave the 64-bit range either.
int64_t Paid_Won(const Arr& table);

// Stores in *share the share of one row: the single-precision quotient of group_total times
// cumulative by divisor, plus one half, truncated. Returns false, storing nothing, when that
// share leaves the 64-bit range.
bool Transfer_Share(int64_t group_total, int64_t cumulative, int64_t divisor, int64_t* share);

// Calls credit(bus, group_total, cumulative, divisor) for each row of a sorted group that earns
// a share, in row order: bus is true for mode 1, false for mode 0. Stops when credit returns
// false. Returns NO_DIVISOR, calling nothing, when the group's total is -BASE_FARE.
template <typename Credit>
Calculate_Status For_Each_Share(const Arr& table, Credit&& credit) {
  int64_t group_total = 0;
  for (const Arr_Row& row : table) group_total += row.fee;
  int64_t divisor = group_total + BASE_FARE;
  if (divisor == 0) return NO_DIVISOR;
  int64_t cumulative = 0;
  for (const Arr_Row& row : table) {
    cumulative += row.fee;
    if (row.fee == 0 || (row.mode != 0 && row.mode != 1)) continue;
    if (!credit(row.mode == 1, group_total, cumulative, divisor)) break;
  }
  return CALCULATED;
}

// Writes the line on stderr that says card's group leaves no divisor and gets nothing.
void Report_No_Divisor(const History_Node* card);

// Settles the groups of list T from first, which starts a group, up to end (a later group's
// first record, or T_tailer) one after the other into the totals, Counts, Group_Ledger and
// stderr. Throws Run_Failure at the first share or total that leaves the 64-bit range.
void Settle_Groups(History_Node* first, const History_Node* end);
