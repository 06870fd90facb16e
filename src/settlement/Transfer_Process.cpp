// Reading back the transfer records and splitting each card's fares.
#include "settlement/Transfer_Process.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "records/History_List.h"
#include "records/Load_History_File.h"
#include "settlement/Group_Order.h"

namespace {

__extension__ typedef __int128 Wide_Int;

// Returns the share of one row: the single-precision quotient plus one half, truncated.
int64_t Share_Of(int64_t group_total, int64_t cumulative, int64_t divisor) {
  Wide_Int product = static_cast<Wide_Int>(group_total) * cumulative;
  // The same double either way; the 64-bit conversion is one instruction, the 128-bit one a call.
  auto narrow = static_cast<int64_t>(product);
  double wide = narrow == product ? static_cast<double>(narrow) : static_cast<double>(product);
  auto quotient = static_cast<float>(wide / static_cast<double>(divisor));
  double share = static_cast<double>(quotient) + 0.5;
  if (!(share > -9.2e18 && share < 9.2e18)) {
    Fail_Run("a transfer share leaves the 64-bit range; no result is written");
  }
  return static_cast<int64_t>(share);
}

void Exchange_Sort(Arr* table) {
  Arr& rows = *table;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].tag > rows[j].tag) std::swap(rows[i], rows[j]);
    }
  }
}

inline bool Same_Card(const History_Node* a, const History_Node* b) {
  return std::memcmp(a->card_id, b->card_id, sizeof a->card_id) == 0;
}

// Appends the figures of the group just settled to Group_Ledger: what the group added to the
// three transfer counts since they held the figures in before.
void Collect_Group(const History_Node* card, size_t records, const Group_Figures& before) {
  Group_Figures group;
  std::memcpy(group.card_id, card->card_id, sizeof group.card_id);
  group.records = static_cast<int64_t>(records);
  group.paid_won = Counts.transfer_paid_won - before.paid_won;
  group.bus_won = Counts.transfer_bus_won - before.bus_won;
  group.metro_won = Counts.transfer_metro_won - before.metro_won;
  Group_Ledger->push_back(group);
}

}  // namespace

std::vector<Group_Figures>* Group_Ledger = nullptr;

void reset_Arr(Arr* table) { table->clear(); }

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
  int64_t group_total = 0;
  for (const Arr_Row& row : table) group_total += row.fee;
  int64_t divisor = group_total + BASE_FARE;
  if (divisor == 0) return NO_DIVISOR;
  int64_t cumulative = 0;
  for (const Arr_Row& row : table) {
    cumulative += row.fee;
    int64_t* total = nullptr;
    int64_t* credited = nullptr;
    if (row.mode == 1 && row.fee != 0) {
      total = bus_total;
      credited = &Counts.transfer_bus_won;
    } else if (row.mode == 0 && row.fee != 0) {
      total = metro_total;
      credited = &Counts.transfer_metro_won;
    } else {
      continue;
    }
    int64_t share = Share_Of(group_total, cumulative, divisor);
    Add_To_Total(total, share);
    Add_To_Total(credited, share);
  }
  return CALCULATED;
}

void Transfer_Process() {
  File_Counts counts;
  std::string error;
  if (Load_History_File(TRANS_HISTORY_FILE, T_tailer, &counts, &Counts.rejected, nullptr, &error) !=
      LOAD_DONE) {
    Fail_Run(error + "; the transfer records are lost, no result is written");
  }
  if (counts.records_loaded != Counts.transfer_records || counts.lines_rejected != 0) {
    Fail_Run(std::string(TRANS_HISTORY_FILE) + ": read back " +
             std::to_string(counts.records_loaded) + " records of " +
             std::to_string(Counts.transfer_records) + " written; no result is written");
  }
  if (Group_Ledger != nullptr) Group_Ledger->clear();
  Arr table;
  for (History_Node* p = Next(T_header); p != T_tailer;) {
    reset_Arr(&table);
    const History_Node* card = p;
    Group_Figures before{};
    if (Group_Ledger != nullptr) {
      before.paid_won = Counts.transfer_paid_won;
      before.bus_won = Counts.transfer_bus_won;
      before.metro_won = Counts.transfer_metro_won;
    }
    const History_Node* prev;
    do {
      table.push_back(Arr_Row{p->tag, p->mode, p->fee});
      // Fewer than 2^32 records of 32-bit fees: this sum cannot leave the 64-bit range.
      Counts.transfer_paid_won += p->fee;
      prev = p;
      p = Next(p);
    } while (p != T_tailer && Same_Card(p, prev));
    Count_Transfer_Card(static_cast<long long>(table.size()));
    Sort_Group(&table);
    if (calculate(table, &Total_bus_fee, &Total_metro_fee) == NO_DIVISOR) {
      Diagnose(std::string(TRANS_HISTORY_FILE) + ": card \"" +
               Visible(card->card_id, std::strlen(card->card_id)) +
               "\": its fares total -1050 Won, leaving no divisor; nothing is credited for it");
    }
    if (Group_Ledger != nullptr) Collect_Group(card, table.size(), before);
  }
}
