// SPDX-License-Identifier: Apache-2.0
// The threaded walk over list T's card groups, and the in-order combination of its tasks.
#include "settlement/Parallel_Settle.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "batch/Batch_State.h"
#include "platform/Worker_Pool.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "settlement/Transfer_Groups.h"

namespace {

__extension__ typedef __int128 Wide_Int;

// Records in a run of list T when the loader recorded none.
constexpr size_t SETTLE_PIECE = size_t{1} << 16;

// A sum of shares taken from 0, with the lowest and the highest value it passed through (0
// included), so that the caller can tell whether adding the shares one by one to a total would
// have left the 64-bit range on the way.
struct Share_Sum {
  int64_t sum = 0;
  int64_t low = 0;
  int64_t high = 0;
};

// Adds share to *s. Returns false when the sum itself leaves the 64-bit range.
bool Add_Share(Share_Sum* s, int64_t share) {
  if (__builtin_add_overflow(s->sum, share, &s->sum)) return false;
  if (s->sum < s->low) s->low = s->sum;
  if (s->sum > s->high) s->high = s->sum;
  return true;
}

// Returns true when every value total + s passed through lies in the 64-bit range.
bool Fits(int64_t total, const Share_Sum& s) {
  return static_cast<Wide_Int>(total) + s.low >= INT64_MIN &&
         static_cast<Wide_Int>(total) + s.high <= INT64_MAX;
}

// What one task found. Its groups are those from first up to the next task's first group.
struct Task_Figures {
  History_Node* first = nullptr;  // the first record of its first group; null when it has none
  bool failed = false;            // a share or a sum left the 64-bit range: settle it again
  Share_Sum bus;                  // the shares credited to bus, in record order
  Share_Sum metro;
  int64_t paid = 0;
  long long cards_by_records[SMALL_CARD_RECORDS] = {};
  std::map<long long, long long> large_cards_by_records;
  std::vector<Group_Figures> ledger;            // when Group_Ledger is set
  std::vector<const History_Node*> no_divisor;  // the first record of each such group
};

// Returns true when p, a record of list T, is the first of its group.
bool Starts_Group(const History_Node* p) {
  const History_Node* prev = Prev(p);
  return prev == T_header || !Same_Card_Id(p, prev);
}

// Settles the group starting at *p into *t and moves *p past it, counting its records in *seen.
// Returns false when a share or a sum left the 64-bit range.
bool Settle_One(History_Node** p, size_t* seen, Arr* table, Task_Figures* t) {
  const History_Node* card = *p;
  *p = Take_Group(*p, table);
  size_t records = table->size();
  *seen += records;
  int64_t paid = Paid_Won(*table);
  t->paid += paid;
  Count_Card(static_cast<long long>(records), t->cards_by_records, &t->large_cards_by_records);
  Sort_Group(table);
  int64_t bus = 0;
  int64_t metro = 0;
  bool fits = true;
  auto credit = [&](bool to_bus, int64_t group_total, int64_t cumulative, int64_t divisor) {
    int64_t share;
    fits = Transfer_Share(group_total, cumulative, divisor, &share) &&
           Add_Share(to_bus ? &t->bus : &t->metro, share) &&
           !__builtin_add_overflow(to_bus ? bus : metro, share, to_bus ? &bus : &metro);
    return fits;
  };
  if (For_Each_Share(*table, credit) == NO_DIVISOR) t->no_divisor.push_back(card);
  if (!fits) return false;
  if (Group_Ledger != nullptr) {
    Group_Figures group;
    Set_Group_Card(&group, card);
    group.records = static_cast<int64_t>(records);
    group.paid_won = paid;
    group.bus_won = bus;
    group.metro_won = metro;
    t->ledger.push_back(group);
  }
  return true;
}

// Settles the groups that start in run into *t.
void Settle_Task(const Record_Run& run, Task_Figures* t) {
  History_Node* p = run.first;
  size_t seen = 0;
  while (seen < run.count && !Starts_Group(p)) {
    p = Next(p);
    ++seen;
  }
  if (seen == run.count) return;
  t->first = p;
  Arr table;
  while (seen < run.count && p != T_tailer) {
    if (!Settle_One(&p, &seen, &table, t)) {
      t->failed = true;
      return;
    }
  }
}

// Adds what a task found to the totals, Counts, Group_Ledger and stderr, as Settle_Groups over its
// groups would have.
void Take_Task(const Task_Figures& t) {
  Total_bus_fee += t.bus.sum;
  Counts.transfer_bus_won += t.bus.sum;
  Total_metro_fee += t.metro.sum;
  Counts.transfer_metro_won += t.metro.sum;
  Counts.transfer_paid_won += t.paid;
  for (int n = 0; n < SMALL_CARD_RECORDS; ++n) Counts.cards_by_records[n] += t.cards_by_records[n];
  for (const auto& [records, cards] : t.large_cards_by_records) {
    Counts.large_cards_by_records[records] += cards;
  }
  if (Group_Ledger != nullptr) {
    Group_Ledger->insert(Group_Ledger->end(), t.ledger.begin(), t.ledger.end());
  }
  for (const History_Node* card : t.no_divisor) Report_No_Divisor(card);
}

}  // namespace

void Parallel_Settle_Groups() {
  if (One_Piece()) {
    Settle_Groups(Next(T_header), T_tailer);
    return;
  }
  std::vector<Record_Run> runs = List_Runs(T_header, T_tailer, Piece_Size(SETTLE_PIECE));
  std::vector<Task_Figures> tasks(runs.size());
  auto settle = [&](size_t k, int) { Settle_Task(runs[k], &tasks[k]); };
  Run_Tasks(runs.size(), settle);
  for (Task_Figures& t : tasks) {
    if (t.first == nullptr) continue;
    bool whole = !t.failed && Fits(Total_bus_fee, t.bus) && Fits(Counts.transfer_bus_won, t.bus) &&
                 Fits(Total_metro_fee, t.metro) && Fits(Counts.transfer_metro_won, t.metro);
    if (whole) {
      Take_Task(t);
    } else {
      const History_Node* end = T_tailer;
      for (const Task_Figures* u = &t + 1; u != tasks.data() + tasks.size(); ++u) {
        if (u->first != nullptr) {
          end = u->first;
          break;
        }
      }
      Settle_Groups(t.first, end);
    }
    t = Task_Figures{};  // its ledger and histogram are no longer needed
  }
}
