// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// Transfer extraction in linear time. The result is that of examining the lists record by record
// and sweeping all six lists for each trigger record, reached in six phases:
// 1. size the buckets: one walk counts the records of each list and by a hash of their card id;
// 2. lay out the scratch area, which holds first the partitioned records, then the moved ones;
// 3. partition the records into buckets by that hash and classify them: the place of each
//    record's card's first trigger record, if it has one, kept in the record's node
//    (Card_Partition.h);
// 4. collect the moved records and sort them into file order (Moved_Sort.h);
// 5. write their lines;
// 6. release the moved records.
#include "intake/HistoryData_Reader_Manager.h"

#include <algorithm>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/Card_Partition.h"
#include "intake/Extraction.h"
#include "intake/Moved_Sort.h"
#include "intake/Parallel_Extraction.h"
#include "platform/Big_Array.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"

namespace {

constexpr size_t PREFETCH_AHEAD = 48;  // moved records whose nodes are fetched ahead of use
// Bytes of trans_history.txt after which its write-back to stable storage is started.
constexpr size_t TRANSFER_WRITE_BACK_BYTES = size_t{8} << 20;

// Calls visit(node, list, idx) for every record of lists B and M1 to M5 in examination order.
template <typename Visit>
void For_Each_Record(Visit visit) {
  uint32_t idx = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    History_Node* tailer = Payment_Tailer(i);
    for (History_Node* p = Next(Payment_Header(i)); p != tailer;) {
      History_Node* next = Next(p);  // visit may release p
      visit(p, i, idx++);
      p = next;
    }
  }
}

// Counts the records, per list and by card hash, and chooses the buckets from the count.
void Size_Buckets(Extraction* x) {
  std::vector<uint32_t> counts(size_t{1} << COUNT_BITS);
  uint64_t total = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    for (History_Node* p = Next(Payment_Header(i)); p != Payment_Tailer(i); p = Next(p)) {
      ++counts[Count_Of(Hash_Of(Card_Key_Of(p)))];
      ++total;
    }
    // Places and trigger places share a node's spare field with TRANSFER_FLAG: at most
    // MOST_RECORDS (2^31 - 1) records.
    if (total > MOST_RECORDS) Fail_Run("more payment records than one run can settle");
    x->list_end[i] = static_cast<uint32_t>(total);
  }
  x->total = total;
  x->buckets = Choose_Buckets(counts, total);
}

// Partitions the records by card hash into the buckets, keeping examination order within each,
// with each record's place in its node, and marks every record of a transfer card with its trigger
// place. Returns the number of those cards.
long long Partition_And_Classify(Extraction* x) {
  Entry* entries = x->area->begin();
  const Buckets& buckets = x->buckets;
  std::vector<size_t> fill(buckets.start.begin(), buckets.start.end() - 1);
  For_Each_Record([&](History_Node* p, int list, uint32_t idx) {
    Card_Key key = Card_Key_Of(p);
    uint8_t in_band = In_Trigger_Band(list, p->fee) ? 1 : 0;
    uint64_t hash = Hash_Of(key);
    p->spare = idx;
    entries[fill[buckets.Of(hash)]++] =
        Entry{key.lo, Number_Of(p), key.hi, in_band, static_cast<uint16_t>(hash)};
  });
  return Classify_Buckets(entries, buckets);
}

// Collects the records of the transfer cards in examination order, over the entries, each with
// its rank and form, and sorts them into file order.
void Collect_Moved(Extraction* x) {
  const uint32_t(&list_end)[PAYMENT_FILE_COUNT] = x->list_end;
  auto* moved = reinterpret_cast<Moved*>(x->area->begin());
  size_t moved_count = 0;
  For_Each_Record([&](History_Node* p, int list, uint32_t idx) {
    if (!Is_Transfer(p)) return;
    uint32_t trigger = p->spare & ~TRANSFER_FLAG;
    moved[moved_count++] = Moved_Of(list_end, list, idx, trigger, Number_Of(p));
  });
  if (moved_count != 0) {
    moved = Sort_Moved(moved, moved + moved_count, moved_count, Sort_Key_Bits(*x));
  }
  x->moved = moved;
  x->moved_count = moved_count;
}

// Writes the line of every moved record, in file order, formatted straight into the output
// buffer; the nodes are fetched ahead of their turn.
void Write_Lines(const Extraction& x, Output_File* out) {
  const Moved* moved = x.moved;
  size_t moved_count = x.moved_count;
  for (size_t k = 0; k < moved_count; ++k) {
    if (k + PREFETCH_AHEAD < moved_count)
      __builtin_prefetch(Node_At(moved[k + PREFETCH_AHEAD].node));
    char* room = out->Room(FORMATTED_LINE_MAX);
    out->Commit(Format_Line(Node_At(moved[k].node), (moved[k].rank & SPACE_FORM) != 0, room));
  }
  if (!out->Finish(true)) Fail_Run(out->Error() + "; no result is written");
}

// Releases the moved records in list order: the next loading then reuses the released nodes in
// address order, which keeps its memory access sequential. Counts what each list gave up.
void Release_Moved() {
  For_Each_Record([&](History_Node* p, int list, uint32_t) {
    if (!Is_Transfer(p)) return;
    ++Counts.transfer_line_records[list];
    Counts.transfer_line_paid_won[list] += p->fee;  // under 2^32 fees of 32 bits: no overflow
    Del(p);
  });
}

}  // namespace

void HistoryData_Reader_Manager() {
  Output_File out;
  // Written over, not truncated first: the file is large and rewritten on every run.
  if (!out.Open(TRANS_HISTORY_FILE, WRITE_OVER)) Fail_Run(out.Error() + "; no result is written");
  // Synced before settlement reads it back, so that it is on stable storage before the flag's 0
  // like every result; its write-back runs while it is written, so that sync finds little left.
  out.Start_Write_Back_Every(TRANSFER_WRITE_BACK_BYTES);
  if (Thread_Count() > 1) return Parallel_Extraction(&out);
  Extraction x;
  Size_Buckets(&x);
  Allocate_Scratch(&x);
  Counts.transfer_cards += Partition_And_Classify(&x);
  Collect_Moved(&x);
  Write_Lines(x, &out);
  Release_Moved();
  Counts.transfer_records = static_cast<long long>(x.moved_count);
}
