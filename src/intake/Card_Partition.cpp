// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Card_Partition.h"

#include <algorithm>

namespace {

// One slot of a bucket's card table, an open-addressing hash table keyed by card id: the card
// and the place of its first trigger record (NO_TRIGGER while none is met); used marks a slot
// that holds a card.
struct Card_Slot {
  uint64_t lo;
  uint32_t trigger;
  uint8_t hi;
  uint8_t used;
};

// Finds the first trigger record of each card of one bucket, whose entries come in examination
// order, and sets trigger_of[idx] for each entry of a transfer card. table has room for every
// entry's card at a load of at most two thirds, and holds no used slot on entry and on return.
// Returns the number of transfer cards found.
long long Classify_Bucket(const Entry* first, size_t n, std::vector<Card_Slot>* table,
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
    Card_Slot& s = (*table)[i];
    if (!s.used) s = Card_Slot{e.lo, NO_TRIGGER, e.hi, 1};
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

Buckets Choose_Buckets(const std::vector<uint32_t>& counts, uint64_t total) {
  Buckets buckets;
  while ((total >> buckets.bits) > BUCKET_TARGET && buckets.bits < COUNT_BITS) ++buckets.bits;
  buckets.start.assign((size_t{1} << buckets.bits) + 1, 0);
  int shift = COUNT_BITS - buckets.bits;
  for (size_t c = 0; c < counts.size(); ++c) buckets.start[(c >> shift) + 1] += counts[c];
  for (size_t b = 1; b < buckets.start.size(); ++b) buckets.start[b] += buckets.start[b - 1];
  return buckets;
}

long long Classify_Buckets(const Entry* entries, const Buckets& buckets, uint32_t* trigger_of) {
  size_t largest = 0;
  for (size_t b = 0; b < buckets.Count(); ++b)
    largest = std::max(largest, buckets.start[b + 1] - buckets.start[b]);
  size_t capacity = 16;
  while (2 * capacity < 3 * largest) capacity *= 2;
  std::vector<Card_Slot> table(capacity, Card_Slot{0, NO_TRIGGER, 0, 0});
  std::vector<uint32_t> slot_of;
  long long cards = 0;
  for (size_t b = 0; b < buckets.Count(); ++b) {
    cards += Classify_Bucket(entries + buckets.start[b], buckets.start[b + 1] - buckets.start[b],
                             &table, &slot_of, trigger_of);
  }
  return cards;
}
