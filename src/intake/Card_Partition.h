// Finding the transfer cards of a batch: the records are partitioned by a hash of their card id
// into buckets small enough that a bucket's card table stays in cache, then each bucket is
// classified with one table: the place of each card's first trigger record, if it has one.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/History_Node.h"
#include "records/Node_Pool.h"

// The trigger place of a record whose card has no trigger record.
constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;
// During extraction a node's spare field holds its record's place in examination order; once the
// buckets are classified, that of a record of a transfer card holds its card's trigger place with
// TRANSFER_FLAG set instead. Places must leave the flag clear, which limits a run to MOST_RECORDS
// records (2^31 - 1: 64 GiB of nodes).
constexpr uint32_t TRANSFER_FLAG = 0x80000000u;
constexpr uint64_t MOST_RECORDS = TRANSFER_FLAG - 1;

// Returns whether a classified node's spare field marks a record of a transfer card.
inline bool Is_Transfer(const History_Node* node) { return (node->spare & TRANSFER_FLAG) != 0; }

// Records per bucket on average: a bucket's card table then stays in L2.
constexpr size_t BUCKET_TARGET = 8192;
// A record's bucket is given by at most the top BUCKET_BITS_MOST bits of its card hash: at most
// 2^16 buckets (BUCKET_TARGET each up to 2^29 records).
constexpr int BUCKET_BITS_MOST = 16;

// A card id as two words: its first eight bytes and its ninth. Ids are zero-padded and hold no
// zero byte, so two ids are equal exactly when both words are.
struct Card_Key {
  uint64_t lo;
  uint8_t hi;
};

inline Card_Key Card_Key_Of(const History_Node* node) {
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

// One record as the partition sees it.
struct Entry {
  uint64_t lo;    // the card id's first word
  uint32_t node;  // the record's node number; its spare field holds its place
  uint8_t hi;     // the card id's ninth byte
  uint8_t in_band;
  uint16_t low_hash;  // the low 16 bits of the card id's hash, where its card table search starts
};

// The buckets of a partition: bucket b holds the entries from start[b] to start[b + 1].
struct Buckets {
  int bits = 0;  // a record's bucket is the top `bits` bits of its card hash
  std::vector<size_t> start;

  size_t Of(uint64_t hash) const {
    return bits == 0 ? size_t{0} : static_cast<size_t>(hash >> (64 - bits));
  }
  size_t Count() const { return start.size() - 1; }
};

// Returns the bits of the bucket number for total records: the fewest buckets that hold at most
// about BUCKET_TARGET records each.
int Bucket_Bits(uint64_t total);

// One slot of a bucket's card table, an open-addressing hash table keyed by card id: the card
// and the place of its first trigger record (NO_TRIGGER while none is met); used marks a slot
// that holds a card.
struct Card_Slot {
  uint64_t lo;
  uint32_t trigger;
  uint8_t hi;
  uint8_t used;
};

// The scratch space of one classifying thread: its card table and each entry's slot in it.
struct Classify_Scratch {
  std::vector<Card_Slot> table;
  std::vector<uint32_t> slot_of;
};

// Returns the card table size that serves every bucket at a load of at most two thirds.
size_t Card_Table_Size(const Buckets& buckets);

// For each entry of a transfer card in buckets first to end - 1, sets its node's spare field to
// the place of its card's first trigger record with TRANSFER_FLAG, and leaves the others' places.
// entries holds each bucket's entries in examination order, and every entry's node its place in
// its spare field. The card table is that of *scratch, which is made table_size slots
// (Card_Table_Size) when it is empty and holds no used slot between calls. Buckets are independent:
// ranges may be classified on different threads, each with its own scratch. Returns the number of
// transfer cards of those buckets.
long long Classify_Bucket_Range(const Entry* entries, const Buckets& buckets, size_t first,
                                size_t end, size_t table_size, Classify_Scratch* scratch);
