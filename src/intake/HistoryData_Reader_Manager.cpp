// Transfer extraction in linear time. The result is that of examining the lists record by record
// and sweeping all six lists for each trigger record, but the cards are found in one pass that
// partitions the records by a hash of their card id into buckets small enough that each bucket's
// card table stays in cache; the moved records are then put in file order with a radix sort.
#include "intake/HistoryData_Reader_Manager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Big_Array.h"
#include "platform/Diagnostics.h"
#include "platform/Output_File.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"

namespace {

constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;
constexpr size_t BUCKET_TARGET = 8192;  // records per bucket: its card table stays in L2
constexpr size_t PREFETCH_AHEAD = 48;   // moved records whose nodes are fetched ahead of use

// A card id as two words: its first eight bytes and its ninth. Ids are zero-padded and hold no
// zero byte, so two ids are equal exactly when both words are.
struct Card_Key {
  uint64_t lo;
  uint8_t hi;
};

inline Card_Key Key_Of(const History_Node* node) {
  Card_Key key;
  std::memcpy(&key.lo, node->card_id, sizeof key.lo);
  key.hi = static_cast<uint8_t>(node->card_id[8]);
  return key;
}

// Returns a well-mixed 64-bit hash of a card id.
inline uint64_t Hash_Of(Card_Key key) {
  uint64_t x = (key.lo ^ (uint64_t{key.hi} << 59 | uint64_t{key.hi})) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ (x >> 32);
}

// One record as the partition pass sees it.
struct Entry {
  uint64_t lo;   // the card id's first word
  uint32_t idx;  // the record's place in examination order
  uint8_t hi;    // the card id's ninth byte
  uint8_t in_band;
  uint16_t low_hash;  // the low 16 bits of the card id's hash, where its card table search starts
};

// Where a moved record's line stands within its card's lines.
enum Rank : uint32_t {
  TRIGGER_LINE = 0,  // the trigger record
  OWN_LIST = 1,      // another record of the trigger's list
  OTHER_LIST = 2,    // a record of one of the other lists
  RANK_MASK = 3,
  SPACE_FORM = 4,  // flag: the line is written in the space form
};

// One moved record: cards go in the order of their trigger places, and within a card by rank,
// records of equal rank in examination order.
struct Moved {
  uint32_t trigger;
  uint32_t rank;
  uint32_t node;  // the record's node number
};

// Returns the sort key of a moved record: its trigger place, then its rank.
inline uint64_t Key_Of(const Moved& m) { return uint64_t{m.trigger} << 2 | (m.rank & RANK_MASK); }

struct Slot {
  uint64_t lo;
  uint32_t trigger;
  uint8_t hi;
  uint8_t used;
};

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

// Sorts the n moved records at data by Key_Of, keeping the order of records with equal keys, with
// an LSD radix sort over the low key_bits bits in as few passes of at most 13 bits as cover them.
// One read counts the digits of every pass. Returns where the sorted records are: data or
// scratch, which has room for n records too.
Moved* Sort_Moved(Moved* data, Moved* scratch, size_t n, int key_bits) {
  constexpr int MOST_DIGIT = 13;
  int passes = (key_bits + MOST_DIGIT - 1) / MOST_DIGIT;
  int digit = (key_bits + passes - 1) / passes;
  size_t radix = size_t{1} << digit;
  std::vector<size_t> count(static_cast<size_t>(passes) * radix);
  for (size_t k = 0; k < n; ++k) {
    uint64_t key = Key_Of(data[k]);
    for (int pass = 0; pass < passes; ++pass) {
      ++count[static_cast<size_t>(pass) * radix + ((key >> (pass * digit)) & (radix - 1))];
    }
  }
  for (int pass = 0; pass < passes; ++pass) {
    int shift = pass * digit;
    size_t* place = count.data() + static_cast<size_t>(pass) * radix;
    if (place[(Key_Of(data[0]) >> shift) & (radix - 1)] == n) continue;  // one digit value only
    size_t sum = 0;
    for (size_t d = 0; d < radix; ++d) {
      size_t here = place[d];
      place[d] = sum;
      sum += here;
    }
    for (size_t k = 0; k < n; ++k)
      scratch[place[(Key_Of(data[k]) >> shift) & (radix - 1)]++] = data[k];
    std::swap(data, scratch);
  }
  return data;
}

// Finds the first trigger record of each card of one bucket, whose entries come in examination
// order, and sets trigger_of[idx] for each entry of a transfer card. table has room for every
// entry's card at a load of at most two thirds, and holds no used slot on entry and on return.
// Returns the number of transfer cards found.
long long Classify_Bucket(const Entry* first, size_t n, std::vector<Slot>* table,
                          std::vector<uint32_t>* slot_of, uint32_t* trigger_of) {
  slot_of->resize(n);
  size_t mask = table->size() - 1;
  long long cards = 0;
  for (size_t k = 0; k < n; ++k) {
    const Entry& e = first[k];
    // The stored low bits serve a table of up to 2^16 slots; a larger one needs the whole hash.
    size_t i = (mask <= 0xFFFF ? e.low_hash : Hash_Of({e.lo, e.hi})) & mask;
    while ((*table)[i].used && ((*table)[i].lo != e.lo || (*table)[i].hi != e.hi)) {
      i = (i + 1) & mask;
    }
    Slot& s = (*table)[i];
    if (!s.used) s = Slot{e.lo, NO_TRIGGER, e.hi, 1};
    if (e.in_band && s.trigger == NO_TRIGGER) {
      s.trigger = e.idx;
      ++cards;
    }
    (*slot_of)[k] = static_cast<uint32_t>(i);
  }
  for (size_t k = 0; k < n; ++k) {
    uint32_t trigger = (*table)[(*slot_of)[k]].trigger;
    if (trigger != NO_TRIGGER) trigger_of[first[k].idx] = trigger;
  }
  // Empty the slots used, rather than the whole table, for the next bucket.
  for (size_t k = 0; k < n; ++k) (*table)[(*slot_of)[k]].used = 0;
  return cards;
}

}  // namespace

void HistoryData_Reader_Manager() {
  Output_File out;
  // Written over, not truncated first: the file is large and rewritten on every run.
  if (!out.Open(TRANS_HISTORY_FILE, WRITE_OVER)) Fail_Run(out.Error() + "; no result is written");

  // The bucket count only tunes speed: it is chosen from the loaded record count, while the
  // counting walk below gives the exact number of records in the lists.
  long long loaded = 0;
  for (const File_Counts& f : Counts.payment_files) loaded += f.records_loaded;
  int bucket_bits = 0;
  while ((static_cast<unsigned long long>(loaded) >> bucket_bits) > BUCKET_TARGET) ++bucket_bits;
  auto bucket_of = [bucket_bits](uint64_t hash) {
    return bucket_bits == 0 ? size_t{0} : static_cast<size_t>(hash >> (64 - bucket_bits));
  };
  // Count the records per bucket; list_end[i] is one past the place of list i's last record.
  std::vector<size_t> start((size_t{1} << bucket_bits) + 1);
  uint64_t total = 0;
  uint32_t list_end[PAYMENT_FILE_COUNT];
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    for (History_Node* p = Next(Payment_Header(i)); p != Payment_Tailer(i); p = Next(p)) {
      ++start[bucket_of(Hash_Of(Key_Of(p))) + 1];
      ++total;
    }
    if (total >= NO_TRIGGER) Fail_Run("more payment records than one run can settle");
    list_end[i] = static_cast<uint32_t>(total);
  }
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  auto list_of = [&list_end](uint32_t idx) {
    int list = 0;  // counted without branches: the lists of moved records come in no order
    for (int i = 0; i + 1 < PAYMENT_FILE_COUNT; ++i) list += idx >= list_end[i] ? 1 : 0;
    return list;
  };
  size_t n = static_cast<size_t>(total);
  int idx_bits = 1;
  while ((uint64_t{1} << idx_bits) < total) ++idx_bits;

  // One scratch area holds first the partition entries, then over them the moved records and the
  // sort's second copy: fresh memory is costly to touch, so it is touched once. Only the part in
  // use is ever touched; with more moved records than two thirds of all, the sort reaches beyond
  // the entries.
  static_assert(alignof(Entry) % alignof(Moved) == 0);
  size_t area_bytes = std::max(n * sizeof(Entry), 2 * n * sizeof(Moved)) + sizeof(Entry);
  Big_Array<Entry> area((area_bytes + sizeof(Entry) - 1) / sizeof(Entry));
  Entry* entries = area.begin();
  // For every record, the place of its card's trigger record, or NO_TRIGGER.
  Big_Array<uint32_t> trigger_of(n);
  std::fill(trigger_of.begin(), trigger_of.end(), NO_TRIGGER);
  {
    // Partition the records by hash into buckets, keeping examination order within each.
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    For_Each_Record([&](History_Node* p, int list, uint32_t idx) {
      Card_Key key = Key_Of(p);
      uint8_t in_band = In_Trigger_Band(list, p->fee) ? 1 : 0;
      uint64_t hash = Hash_Of(key);
      entries[fill[bucket_of(hash)]++] =
          Entry{key.lo, idx, key.hi, in_band, static_cast<uint16_t>(hash)};
    });
    size_t largest = 0;
    for (size_t b = 0; b + 1 < start.size(); ++b)
      largest = std::max(largest, start[b + 1] - start[b]);
    size_t capacity = 16;
    while (2 * capacity < 3 * largest) capacity *= 2;
    std::vector<Slot> table(capacity, Slot{0, NO_TRIGGER, 0, 0});
    std::vector<uint32_t> slot_of;
    for (size_t b = 0; b + 1 < start.size(); ++b) {
      Counts.transfer_cards += Classify_Bucket(entries + start[b], start[b + 1] - start[b], &table,
                                               &slot_of, trigger_of.begin());
    }
  }

  // The moved records in examination order, then stably by their card's trigger place and rank.
  size_t moved_count = 0;
  auto* moved = reinterpret_cast<Moved*>(area.begin());
  For_Each_Record([&](History_Node* p, int list, uint32_t idx) {
    uint32_t trigger = trigger_of[idx];
    if (trigger == NO_TRIGGER) return;
    int own = list_of(trigger);
    int space_list = own < 3 ? 3 : 2;  // the third of the other lists
    uint32_t rank = idx == trigger ? TRIGGER_LINE : list == own ? OWN_LIST : OTHER_LIST;
    if (list == space_list) rank |= SPACE_FORM;
    moved[moved_count++] = Moved{trigger, rank, Number_Of(p)};
  });
  if (moved_count != 0) moved = Sort_Moved(moved, moved + moved_count, moved_count, idx_bits + 2);

  // The lines in that order, formatted straight into the output buffer; the nodes are fetched
  // ahead of their turn.
  for (size_t k = 0; k < moved_count; ++k) {
    if (k + PREFETCH_AHEAD < moved_count)
      __builtin_prefetch(Node_At(moved[k + PREFETCH_AHEAD].node));
    char* room = out.Room(FORMATTED_LINE_MAX);
    out.Commit(Format_Line(Node_At(moved[k].node), (moved[k].rank & SPACE_FORM) != 0, room));
  }
  if (!out.Finish(false)) Fail_Run(out.Error() + "; no result is written");

  // Release the moved records in list order: the next loading then reuses the released nodes in
  // address order, which keeps its memory access sequential.
  For_Each_Record([&](History_Node* p, int, uint32_t idx) {
    if (trigger_of[idx] != NO_TRIGGER) Del(p);
  });
  Counts.transfer_records = static_cast<long long>(moved_count);
}
