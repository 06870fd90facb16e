// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// The first phases on the pool: the partition's counts and moves by group of runs, the
// classification by range of buckets, the collection of the moved records by group of runs. On
// one piece (One_Piece) the lists are one group.
#include "intake/Parallel_Extraction.h"

#include <algorithm>
#include <vector>

#include "batch/Batch_Files.h"
#include "intake/Count_Places.h"
#include "intake/Trigger_Band.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Node_Pool.h"

namespace {

constexpr size_t RUN_RECORDS = size_t{1} << 16;  // records of a run when the lists are cut here
// A group holds at least this share of all records, so that the per-group bucket counts stay
// small beside the records.
constexpr size_t MOST_GROUPS = 512;
constexpr size_t CLASSIFY_BUCKETS = 8;  // buckets a classifying task takes

// Calls visit(node, list, idx) for every record of group g of plan in examination order, as
// For_Each_Record does for all records on one thread.
template <typename Visit>
void For_Each_In_Group(const Run_Plan& plan, size_t g, Visit visit) {
  for (size_t r = plan.group_start[g]; r < plan.group_start[g + 1]; ++r) {
    const Place_Run& run = plan.runs[r];
    History_Node* p = run.first;
    for (uint32_t k = 0; k < run.count; ++k, p = Next(p)) visit(p, run.list, run.start + k);
  }
}

}  // namespace

Run_Plan Plan_Runs(Extraction* x) {
  Run_Plan plan;
  uint64_t total = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    for (const Record_Run& r :
         List_Runs(Payment_Header(i), Payment_Tailer(i), Piece_Size(RUN_RECORDS))) {
      plan.runs.push_back(
          {r.first, static_cast<uint32_t>(r.count), static_cast<uint32_t>(total), i});
      total += r.count;
    }
    // Places and trigger places share a node's spare field with TRANSFER_FLAG: at most
    // MOST_RECORDS (2^31 - 1) records.
    if (total > MOST_RECORDS) Fail_Run("more payment records than one run can settle");
    x->list_end[i] = static_cast<uint32_t>(total);
  }
  x->total = total;
  size_t most = One_Piece()
                    ? SIZE_MAX
                    : Piece_Size(std::max(RUN_RECORDS, static_cast<size_t>(total / MOST_GROUPS)));
  size_t in_group = 0;
  for (size_t r = 0; r < plan.runs.size(); ++r) {
    if (r == 0 || in_group >= most) {
      plan.group_start.push_back(r);
      in_group = 0;
    }
    in_group += plan.runs[r].count;
  }
  plan.group_start.push_back(plan.runs.size());
  return plan;
}

namespace {

// The partition on the pool: each group counts its records by bucket, the counts give each
// group its first place in every bucket (the groups in examination order), then each group moves
// its records there, so every bucket holds its records in examination order.
struct Partition_Work {
  Extraction* x;
  const Run_Plan* plan;
  size_t buckets;
  std::vector<uint32_t> place;  // per group, its count, then its next place, in each bucket

  void Count(size_t g) {
    uint32_t* count = place.data() + g * buckets;
    const Buckets& b = x->buckets;
    For_Each_In_Group(*plan, g, [&](const History_Node* p, int, uint32_t) {
      ++count[b.Of(Hash_Of(Card_Key_Of(p)))];
    });
  }

  // Sets the buckets' starts from the counts and turns the counts into places: bucket by bucket,
  // group by group within each. Reads the counts group by group, in memory order.
  void Lay_Out() {
    size_t groups = plan->Groups();
    std::vector<size_t>& start = x->buckets.start;
    start.assign(buckets + 1, 0);
    for (size_t g = 0; g < groups; ++g) {
      const uint32_t* count = place.data() + g * buckets;
      for (size_t b = 0; b < buckets; ++b) start[b + 1] += count[b];
    }
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<uint32_t> next(start.begin(), start.end() - 1);  // under 2^31 records
    Counts_To_Places(place.data(), groups, buckets, next.data());
  }

  // Moves the group's records into their buckets, and keeps each one's place in its node.
  void Move(size_t g) {
    uint32_t* at = place.data() + g * buckets;
    const Buckets& b = x->buckets;
    Entry* entries = x->area->begin();
    For_Each_In_Group(*plan, g, [&](History_Node* p, int list, uint32_t idx) {
      Card_Key key = Card_Key_Of(p);
      uint8_t in_band = In_Trigger_Band(list, p->fee) ? 1 : 0;
      uint64_t hash = Hash_Of(key);
      p->spare = idx;
      entries[at[b.Of(hash)]++] =
          Entry{key.lo, Number_Of(p), key.hi, in_band, static_cast<uint16_t>(hash)};
    });
  }
};

}  // namespace

void Partition(Extraction* x, const Run_Plan& plan) {
  x->buckets.bits = Bucket_Bits(x->total);
  Partition_Work work{x, &plan, size_t{1} << x->buckets.bits, {}};
  work.place.resize(plan.Groups() * work.buckets);
  auto count = [&work](size_t g, int) { work.Count(g); };
  Run_Tasks(plan.Groups(), count);
  work.Lay_Out();
  Allocate_Scratch(x);
  auto move = [&work](size_t g, int) { work.Move(g); };
  Run_Tasks(plan.Groups(), move);
}

// The buckets are classified in ranges of CLASSIFY_BUCKETS, each thread with its own card table.
long long Classify(Extraction* x) {
  const Buckets& buckets = x->buckets;
  size_t per_task = Piece_Size(CLASSIFY_BUCKETS);
  size_t tasks = (buckets.Count() + per_task - 1) / per_task;
  size_t table_size = Card_Table_Size(buckets);
  std::vector<Classify_Scratch> scratch(static_cast<size_t>(Thread_Count()));
  std::vector<long long> cards(tasks);
  auto classify = [&](size_t t, int worker) {
    size_t first = t * per_task;
    cards[t] = Classify_Bucket_Range(x->area->begin(), buckets, first,
                                     std::min(buckets.Count(), first + per_task), table_size,
                                     &scratch[static_cast<size_t>(worker)]);
  };
  Run_Tasks(tasks, classify);
  long long sum = 0;
  for (long long c : cards) sum += c;
  return sum;
}

// The moved records are collected over the entries: each group counts its moved records, which
// gives its first place, then writes them there; a single group needs no count.
void Collect_Moved(Extraction* x, const Run_Plan& plan) {
  auto* moved = reinterpret_cast<Moved*>(x->area->begin());
  size_t groups = plan.Groups();
  std::vector<size_t> place(groups + 1, 0);
  auto count = [&](size_t g, int) {
    size_t n = 0;
    For_Each_In_Group(plan, g,
                      [&](const History_Node* p, int, uint32_t) { n += Is_Transfer(p) ? 1 : 0; });
    place[g + 1] = n;
  };
  if (groups > 1) Run_Tasks(groups, count);
  for (size_t g = 0; g < groups; ++g) place[g + 1] += place[g];
  auto collect = [&](size_t g, int) {
    Moved* at = moved + place[g];
    For_Each_In_Group(plan, g, [&](const History_Node* p, int list, uint32_t idx) {
      if (!Is_Transfer(p)) return;
      uint32_t trigger = p->spare & ~TRANSFER_FLAG;
      *at++ = Moved_Of(x->list_end, list, idx, trigger, Number_Of(p));
    });
    if (groups == 1) place[1] = static_cast<size_t>(at - moved);
  };
  Run_Tasks(groups, collect);
  size_t moved_count = place[groups];
  if (moved_count != 0) {
    moved = Sort_Moved(moved, moved + moved_count, moved_count, Sort_Key_Bits(*x));
  }
  x->moved = moved;
  x->moved_count = moved_count;
}
