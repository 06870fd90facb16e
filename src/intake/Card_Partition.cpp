// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Card_Partition.h"

#include <algorithm>

namespace {

constexpr size_t PREFETCH_AHEAD = 32;  // entries whose nodes are fetched ahead of their use

// Finds the first trigger record of each card of one bucket, whose entries come in examination
// order, and marks the node of each entry of a transfer card with its card's trigger place. table
// has room for every entry's card at a load of at most two thirds, and holds no used slot on
// entry and on return. Returns the number of transfer cards found.
long long Classify_Bucket(const Entry* first, size_t n, std::vector<Card_Slot>* table,
                          std::vector<uint32_t>* slot_of) {
  slot_of->resize(n);
  size_t mask = table->size() - 1;
  long long cards = 0;
  for (size_t k = 0; k < n; ++k) {
    const Entry& e = first[k];
    // A trigger record's node is read for its place: fetched ahead, as are the nodes written below.
    if (k + PREFETCH_AHEAD < n && first[k + PREFETCH_AHEAD].in_band)
      __builtin_prefetch(Node_At(first[k + PREFETCH_AHEAD].node));
    // The stored low bits serve a table of up to 2^16 slots; a larger one needs the whole hash.
    size_t i = (mask <= 0xFFFF ? e.low_hash : Hash_Of({e.lo, e.hi})) & mask;
    while ((*table)[i].used && ((*table)[i].lo != e.lo || (*table)[i].hi != e.hi)) {
      i = (i + 1) & mask;
    }
    Card_Slot& s = (*table)[i];
    if (!s.used) s = Card_Slot{e.lo, NO_TRIGGER, e.hi, 1};
    if (e.in_band && s.trigger == NO_TRIGGER) {
      s.trigger = Node_At(e.node)->spare;
      ++cards;
    }
    (*slot_of)[k] = static_cast<uint32_t>(i);
  }
  for (size_t k = 0; k < n; ++k) {
    if (k + PREFETCH_AHEAD < n && (*table)[(*slot_of)[k + PREFETCH_AHEAD]].trigger != NO_TRIGGER)
      __builtin_prefetch(Node_At(first[k + PREFETCH_AHEAD].node), 1);
    uint32_t trigger = (*table)[(*slot_of)[k]].trigger;
    if (trigger != NO_TRIGGER) Node_At(first[k].node)->spare = trigger | TRANSFER_FLAG;
  }
  // Empty the slots used, not the whole table, for the next bucket.
  for (size_t k = 0; k < n; ++k) (*table)[(*slot_of)[k]].used = 0;
  return cards;
}

}  // namespace

int Bucket_Bits(uint64_t total) {
  int bits = 0;
  while ((total >> bits) > BUCKET_TARGET && bits < BUCKET_BITS_MOST) ++bits;
  return bits;
}

size_t Card_Table_Size(const Buckets& buckets) {
  size_t largest = 0;
  for (size_t b = 0; b < buckets.Count(); ++b)
    largest = std::max(largest, buckets.start[b + 1] - buckets.start[b]);
  size_t capacity = 16;
  while (2 * capacity < 3 * largest) capacity *= 2;
  return capacity;
}

long long Classify_Bucket_Range(const Entry* entries, const Buckets& buckets, size_t first,
                                size_t end, size_t table_size, Classify_Scratch* scratch) {
  if (scratch->table.empty()) scratch->table.assign(table_size, Card_Slot{0, NO_TRIGGER, 0, 0});
  long long cards = 0;
  for (size_t b = first; b < end; ++b) {
    cards += Classify_Bucket(entries + buckets.start[b], buckets.start[b + 1] - buckets.start[b],
                             &scratch->table, &scratch->slot_of);
  }
  return cards;
}
