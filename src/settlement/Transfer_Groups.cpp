// SPDX-License-Identifier: Apache-2.0
// The order of a group's rows, the share of one row, the split of a group and the walk over a
// stretch of groups.
#include "settlement/Transfer_Groups.h"

#include <algorithm>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "settlement/Group_Order.h"

namespace {

void Exchange_Sort(Arr* table) {
  Arr& rows = *table;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].tag > rows[j].tag) std::swap(rows[i], rows[j]);
    }
  }
}

}  // namespace

std::vector<Group_Figures>* Group_Ledger = nullptr;

void Sort_Group(Arr* table) {
  auto not_below = [](const Arr_Row& a, const Arr_Row& b) { return a.tag >= b.tag; };
  // Strictly ascending already (the usual case): the exchange sort would swap nothing.
  if (std::adjacent_find(table->begin(), table->end(), not_below) == table->end()) return;
  // A card's few records: the exchange sort itself costs less than setting up the ordering.
  constexpr size_t SMALL_GROUP = 16;
  if (table->size() <= SMALL_GROUP) {
    Exchange_Sort(table);
    return;
  }
  Exchange_Order(table);
}

Calculate_Status calculate(const Arr& table, int64_t* bus_total, int64_t* metro_total) {
  return For_Each_Share(
      table, [&](bool bus, int64_t group_total, int64_t cumulative, int64_t divisor) {
        int64_t share;
        if (!Transfer_Share(group_total, cumulative, divisor, &share)) {
          Fail_Run("a transfer share leaves the 64-bit range; no result is written");
        }
        Add_To_Total(bus ? bus_total : metro_total, share);
        Add_To_Total(bus ? &Counts.transfer_bus_won : &Counts.transfer_metro_won, share);
        return true;
      });
}

namespace {

__extension__ typedef __int128 Wide_Int;

// Appends the figures of the group just settled to Group_Ledger: what the group added to the
// three transfer counts since they held the figures in before.
void Collect_Group(const History_Node* card, size_t records, const Group_Figures& before) {
  Group_Figures group;
  Set_Group_Card(&group, card);
  group.records = static_cast<int64_t>(records);
  group.paid_won = Counts.transfer_paid_won - before.paid_won;
  group.bus_won = Counts.transfer_bus_won - before.bus_won;
  group.metro_won = Counts.transfer_metro_won - before.metro_won;
  Group_Ledger->push_back(group);
}

}  // namespace

History_Node* Take_Group(History_Node* first, Arr* table) {
  reset_Arr(table);
  History_Node* p = first;
  const History_Node* prev;
  do {
    table->push_back(Arr_Row{p->tag, p->mode, Fee_Of(p)});
    prev = p;
    p = Next(p);
  } while (p != T_tailer && Same_Card_Id(p, prev));
  return p;
}

int64_t Paid_Won(const Arr& table) {
  int64_t paid = 0;
  for (const Arr_Row& row : table) paid += row.fee;
  return paid;
}

bool Transfer_Share(int64_t group_total, int64_t cumulative, int64_t divisor, int64_t* share) {
  Wide_Int product = static_cast<Wide_Int>(group_total) * cumulative;
  // The same double either way; the 64-bit conversion is one instruction, the 128-bit one a call.
  auto narrow = static_cast<int64_t>(product);
  double wide = narrow == product ? static_cast<double>(narrow) : static_cast<double>(product);
  auto quotient = static_cast<float>(wide / static_cast<double>(divisor));
  double rounded = static_cast<double>(quotient) + 0.5;
  if (!(rounded > -9.2e18 && rounded < 9.2e18)) return false;
  *share = static_cast<int64_t>(rounded);
  return true;
}

void Report_No_Divisor(const History_Node* card) {
  char text[CARD_ID_MAX];
  Diagnose(std::string(TRANS_HISTORY_FILE) + ": card \"" + Visible(text, Card_Id_Text(card, text)) +
           "\": its fares total -1050 Won, leaving no divisor; nothing is credited for it");
}

void Settle_Groups(History_Node* first, const History_Node* end) {
  Arr table;
  for (History_Node* p = first; p != end;) {
    const History_Node* card = p;
    Group_Figures before{};
    if (Group_Ledger != nullptr) {
      before.paid_won = Counts.transfer_paid_won;
      before.bus_won = Counts.transfer_bus_won;
      before.metro_won = Counts.transfer_metro_won;
    }
    p = Take_Group(p, &table);
    Counts.transfer_paid_won += Paid_Won(table);
    Count_Transfer_Card(static_cast<long long>(table.size()));
    Sort_Group(&table);
    if (calculate(table, &Total_bus_fee, &Total_metro_fee) == NO_DIVISOR) Report_No_Divisor(card);
    if (Group_Ledger != nullptr) Collect_Group(card, table.size(), before);
  }
}
