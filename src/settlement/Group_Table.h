// SPDX-License-Identifier: Apache-2.0
// The group table of transfer settlement: the records of one card as rows, and the figures of a
// settled group.
#pragma once

#include <cstdint>
#include <vector>

#include "records/Card_Key.h"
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
  char card_id[CARD_ID_MAX + 1];  // the group's card id, zero-terminated (Set_Group_Card)
  int64_t records;
  int64_t paid_won;
  int64_t bus_won;    // credited to bus
  int64_t metro_won;  // credited to metro
};

enum Calculate_Status {
  CALCULATED,  // every share is credited
  NO_DIVISOR,  // the group total is -BASE_FARE: nothing is credited
};

// Sets group's card id to that of the record card.
inline void Set_Group_Card(Group_Figures* group, const History_Node* card) {
  group->card_id[Card_Id_Text(card, group->card_id)] = '\0';
}

// Empties the group table.
inline void reset_Arr(Arr* table) { table->clear(); }
