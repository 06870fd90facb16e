// Transfer extraction in linear time. The result is that of examining the lists record by record
// and sweeping all six lists for each trigger record, but the cards are found with one pass that
// partitions the records by a hash of their card id into buckets small enough that each bucket's
// card table stays in cache; the moved records are then put in file order with a radix sort.
#include "intake/HistoryData_Reader_Manager.h"

#include <cstring>
#include <string>
#include <vector>

#include "control/Batch_State.h"
#include "control/Diagnostics.h"
#include "intake/History_Files.h"
#include "platform/Output_File.h"
#include "records/Parse_Line.h"

namespace {

constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;
constexpr size_t BUCKET_TARGET = 2048;  // records per bucket, so that its table fits in L1/L2
constexpr int PREFETCH_AHEAD = 16;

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
  uint64_t lo;  // card id's first word; after classification the sort key, or ~0 if not moved
  History_Node* node;
  uint32_t idx;  // place in examination order
  uint8_t hi;
  uint8_t in_band;
};

// One moved record: the key sorts by the card's trigger place, then by examination order.
struct Moved {
  uint64_t key;
  History_Node* node;
};

struct Slot {
  uint64_t lo;
  uint32_t trigger;
  uint8_t hi;
  uint8_t used;
};

// Sorts moved records by key, whose significant bits are the low key_bits, with an LSD radix
// sort of 16-bit digits.
void Sort_Moved(std::vector<Moved>* moved, int key_bits) {
  constexpr int DIGIT = 16;
  constexpr size_t RADIX = size_t{1} << DIGIT;
  std::vector<Moved> scratch(moved->size());
  std::vector<size_t> count(RADIX);
  for (int shift = 0; shift < key_bits; shift += DIGIT) {
    std::fill(count.begin(), count.end(), 0);
    for (const Moved& m : *moved) ++count[(m.key >> shift) & (RADIX - 1)];
    if (count[((*moved)[0].key >> shift) & (RADIX - 1)] == moved->size()) continue;
    size_t sum = 0;
    for (size_t& c : count) {
      size_t here = c;
      c = sum;
      sum += here;
    }
    for (const Moved& m : *moved) scratch[count[(m.key >> shift) & (RADIX - 1)]++] = m;
    moved->swap(scratch);
  }
}

// Finds each card's first trigger record within one bucket and marks the entries of transfer
// cards with their sort key. Returns the number of transfer cards found.
long long Classify_Bucket(Entry* first, size_t n, int idx_bits, std::vector<Slot>* table,
                          std::vector<uint32_t>* slot_of) {
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  table->assign(capacity, Slot{0, NO_TRIGGER, 0, 0});
  slot_of->resize(n);
  size_t mask = capacity - 1;
  long long cards = 0;
  for (size_t k = 0; k < n; ++k) {
    Entry& e = first[k];
    size_t i = Hash_Of({e.lo, e.hi}) & mask;
    for (;;) {
      Slot& s = (*table)[i];
      if (!s.used) {
        s = Slot{e.lo, NO_TRIGGER, e.hi, 1};
        break;
      }
      if (s.lo == e.lo && s.hi == e.hi) break;
      i = (i + 1) & mask;
    }
    Slot& s = (*table)[i];
    if (e.in_band && s.trigger == NO_TRIGGER) {
      s.trigger = e.idx;  // entries come in examination order: the first in-band record triggers
      ++cards;
    }
    (*slot_of)[k] = static_cast<uint32_t>(i);
  }
  for (size_t k = 0; k < n; ++k) {
    uint32_t trigger = (*table)[(*slot_of)[k]].trigger;
    first[k].lo =
        trigger == NO_TRIGGER ? ~uint64_t{0} : uint64_t{trigger} << idx_bits | first[k].idx;
  }
  return cards;
}

}  // namespace

void HistoryData_Reader_Manager() {
  Output_File out;
  if (!out.Open(TRANS_HISTORY_FILE)) Fail_Run(out.Error());

  // Examination order: B, then M1 to M5, each in list order. list_end[i] is one past the place of
  // list i's last record.
  uint64_t total = 0;
  uint32_t list_end[PAYMENT_FILE_COUNT];
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    for (History_Node* p = Payment_Header(i)->next; p != Payment_Tailer(i); p = p->next) ++total;
    if (total >= NO_TRIGGER) Fail_Run("more payment records than one run can settle");
    list_end[i] = static_cast<uint32_t>(total);
  }
  auto list_of = [&list_end](uint32_t idx) {
    int list = 0;
    while (idx >= list_end[list]) ++list;
    return list;
  };
  size_t n = static_cast<size_t>(total);
  int idx_bits = 1;
  while ((uint64_t{1} << idx_bits) < total) ++idx_bits;
  int bucket_bits = 0;
  while ((n >> bucket_bits) > BUCKET_TARGET) ++bucket_bits;

  // Partition the records by hash into buckets, keeping examination order within each.
  std::vector<Moved> moved;
  {
    std::vector<size_t> start((size_t{1} << bucket_bits) + 1);
    auto bucket_of = [bucket_bits](uint64_t hash) {
      return bucket_bits == 0 ? size_t{0} : static_cast<size_t>(hash >> (64 - bucket_bits));
    };
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      for (History_Node* p = Payment_Header(i)->next; p != Payment_Tailer(i); p = p->next) {
        ++start[bucket_of(Hash_Of(Key_Of(p))) + 1];
      }
    }
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<Entry> entries(n);
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    uint32_t idx = 0;
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      for (History_Node* p = Payment_Header(i)->next; p != Payment_Tailer(i); p = p->next) {
        Card_Key key = Key_Of(p);
        entries[fill[bucket_of(Hash_Of(key))]++] =
            Entry{key.lo, p, idx++, key.hi, In_Trigger_Band(i, p->fee) ? uint8_t{1} : uint8_t{0}};
      }
    }
    std::vector<Slot> table;
    std::vector<uint32_t> slot_of;
    size_t moved_count = 0;
    for (size_t b = 0; b + 1 < start.size(); ++b) {
      Entry* first = entries.data() + start[b];
      size_t count = start[b + 1] - start[b];
      Counts.transfer_cards += Classify_Bucket(first, count, idx_bits, &table, &slot_of);
      for (size_t k = 0; k < count; ++k) moved_count += first[k].lo != ~uint64_t{0};
    }
    moved.reserve(moved_count);
    for (const Entry& e : entries) {
      if (e.lo != ~uint64_t{0}) moved.push_back(Moved{e.lo, e.node});
    }
  }
  if (!moved.empty()) Sort_Moved(&moved, 2 * idx_bits);

  // Write each card's lines: the trigger, its own list, then the other lists; then release them.
  const uint64_t idx_mask = (uint64_t{1} << idx_bits) - 1;
  char line[FORMATTED_LINE_MAX];
  size_t prefetched = 0;
  for (size_t a = 0; a < moved.size();) {
    uint32_t trigger = static_cast<uint32_t>(moved[a].key >> idx_bits);
    size_t b = a;
    while (b < moved.size() && (moved[b].key >> idx_bits) == trigger) ++b;
    for (; prefetched < moved.size() && prefetched < b + PREFETCH_AHEAD; ++prefetched) {
      __builtin_prefetch(moved[prefetched].node);
      __builtin_prefetch(reinterpret_cast<char*>(moved[prefetched].node) + sizeof(History_Node) - 1);
    }
    int own = list_of(trigger);
    int space_list = own < 3 ? 3 : 2;  // the third of the other lists
    size_t t = a;
    while ((moved[t].key & idx_mask) != trigger) ++t;
    out.Put(line, Format_Line(moved[t].node, false, line));
    for (size_t k = a; k < b; ++k) {
      if (k != t && list_of(static_cast<uint32_t>(moved[k].key & idx_mask)) == own) {
        out.Put(line, Format_Line(moved[k].node, false, line));
      }
    }
    for (size_t k = a; k < b; ++k) {
      int list = list_of(static_cast<uint32_t>(moved[k].key & idx_mask));
      if (list != own) out.Put(line, Format_Line(moved[k].node, list == space_list, line));
    }
    a = b;
  }
  if (!out.Finish(false)) Fail_Run(out.Error() + "; no result is written");
  for (const Moved& m : moved) Del(m.node);
  Counts.transfer_records = static_cast<long long>(moved.size());
}
