// Reading back the transfer records and splitting each card's fares.
#include "settlement/Transfer_Process.h"

#include <algorithm>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/Load_History_File.h"
#include "settlement/Group_Order.h"
#include "settlement/Parallel_Settle.h"
#include "settlement/Transfer_Groups.h"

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
  if (Thread_Count() > 1) {
    Parallel_Settle_Groups();
    return;
  }
  Settle_Groups(Next(T_header), T_tailer);
}
