// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// The first phases on the pool: the partition's counts and moves by group of runs, the
// classification by range of buckets, the placement of the moved records by group of runs. On
// one piece (One_Piece) the lists are one group.
#include "intake/Parallel_Extraction.h"

#include <algorithm>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/Count_Places.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Node_Pool.h"

namespace {

constexpr size_t RUN_RECORDS = size_t{1} << 16;  // records of a run when the lists are cut here
// A group holds at least this share of all records, so that the per-group bucket counts stay
// small beside the records (under a sixteenth of a byte a record).
constexpr size_t MOST_GROUPS = 128;
constexpr size_t CLASSIFY_BUCKETS = 8;  // buckets a classifying or placing task takes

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
    // A trigger record's mark holds a place or a count beside TRIGGER_BIT: at most MOST_RECORDS.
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

  // Counts the group's records by bucket, and keeps each one's bucket in its node's prev link for
  // Move.
  void Count(size_t g) {
    uint32_t* count = place.data() + g * buckets;
    const Buckets& b = x->buckets;
    For_Each_In_Group(*plan, g, [&](History_Node* p, int, uint32_t) {
      auto bucket = static_cast<uint32_t>(b.Of(Hash_Of(Card_Key_Of(p))));
      p->prev = bucket;
      ++count[bucket];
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
    uint32_t* entries = x->area->begin();
    For_Each_In_Group(*plan, g, [&](History_Node* p, int, uint32_t idx) {
      uint32_t bucket = p->prev;
      p->prev = idx;
      entries[at[bucket]++] = Number_Of(p);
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

// The buckets are classified in ranges of CLASSIFY_BUCKETS, each thread with its own card table
// and sums.
long long Classify(Extraction* x, const Run_Plan& plan, std::vector<uint64_t>* group_lines) {
  const Buckets& buckets = x->buckets;
  size_t per_task = Piece_Size(CLASSIFY_BUCKETS);
  size_t tasks = (buckets.Count() + per_task - 1) / per_task;
  size_t table_size = Card_Table_Size(buckets);
  std::vector<uint32_t> group_first(plan.Groups());
  for (size_t g = 0; g < plan.Groups(); ++g) group_first[g] = plan.runs[plan.group_start[g]].start;
  auto threads = static_cast<size_t>(Thread_Count());
  std::vector<Classify_Scratch> scratch(threads);
  std::vector<Classify_Sums> sums(threads);
  for (Classify_Sums& s : sums) s.group_lines.assign(plan.Groups(), 0);
  x->moved_of.resize(buckets.Count());
  auto classify = [&](size_t t, int worker) {
    size_t first = t * per_task;
    auto w = static_cast<size_t>(worker);
    Classify_Bucket_Range(x->area->begin(), buckets, first,
                          std::min(buckets.Count(), first + per_task), x->list_end, group_first,
                          table_size, &scratch[w], &sums[w], x->moved_of.data());
  };
  Run_Tasks(tasks, classify);
  group_lines->assign(plan.Groups(), 0);
  long long cards = 0;
  for (const Classify_Sums& s : sums) {
    cards += s.cards;
    x->moved_count += static_cast<size_t>(s.lines);
    for (size_t g = 0; g < plan.Groups(); ++g) (*group_lines)[g] += s.group_lines[g];
  }
  return cards;
}

namespace {

// Joins the buckets' moved records at the front of x's area, bucket by bucket, over entries
// already joined or of kept records. Returns where each bucket's moved records begin.
std::vector<size_t> Join_Moved_Entries(Extraction* x) {
  const Buckets& buckets = x->buckets;
  std::vector<size_t> joined(buckets.Count());
  Join_At_Front(
      x->area->begin(), buckets.Count(), [&](size_t b) { return buckets.start[b]; },
      [&](size_t b) { return size_t{x->moved_of[b].records}; }, joined.data());
  return joined;
}

}  // namespace

// The buckets' moved records are joined, which frees the rest of the area for the moved records'
// array. Each group gives the trigger records in it, in examination order, the places of their
// cards' first lines, from the group's first place on (the lines of the groups before it), and
// keeps each card's lines at its place in the array; then each range of buckets puts its moved
// records at their places.
void Place_Moved(Extraction* x, const Run_Plan& plan, const std::vector<uint64_t>& group_lines) {
  std::vector<size_t> joined = Join_Moved_Entries(x);
  uint32_t* moved = x->area->begin() + x->moved_count;
  std::vector<uint32_t> start(plan.Groups());
  uint64_t sum = 0;  // under 2^31 records
  for (size_t g = 0; g < plan.Groups(); ++g) {
    start[g] = static_cast<uint32_t>(sum);
    sum += group_lines[g];
  }
  auto give_places = [&](size_t g, int) {
    uint32_t next = start[g];
    For_Each_In_Group(plan, g, [&](History_Node* p, int, uint32_t) {
      if (!Is_Trigger_Mark(p->prev)) return;
      uint32_t lines = p->prev & ~TRIGGER_BIT;
      p->prev = TRIGGER_BIT | next;
      moved[next] = lines;
      next += lines;
    });
  };
  Run_Tasks(plan.Groups(), give_places);
  size_t buckets = x->buckets.Count();
  size_t per_task = Piece_Size(CLASSIFY_BUCKETS);
  auto place = [&](size_t t, int) {
    size_t first = t * per_task;
    Place_Bucket_Range(x->area->begin() + joined[first], x->moved_of.data(), first,
                       std::min(buckets, first + per_task), moved);
  };
  Run_Tasks((buckets + per_task - 1) / per_task, place);
  x->moved = moved;
}

void Restore_Prev_Links() {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    History_Node* tailer = Payment_Tailer(i);
    for (History_Node* p = Payment_Header(i); p != tailer;) {
      History_Node* next = Next(p);
      next->prev = Number_Of(p);
      p = next;
    }
  }
}
