// SPDX-License-Identifier: Apache-2.0
// Finding the transfer cards of a batch and where each of their records' lines goes: the records
// are partitioned by a hash of their card id into buckets small enough that a bucket's card table
// stays in cache, then each bucket is classified with one table: each card's first trigger
// record, if it has one, and each record's place among its card's lines.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "batch/Batch_Files.h"
#include "records/History_Node.h"
#include "records/Node_Pool.h"

// While extraction runs, the records' prev links are its scratch (nothing reads them until the
// moved records are released, which links the kept ones up again) and so are their spare fields:
// - the partition sets prev to the record's place in examination order and spare to 0;
// - classification marks each record of a transfer card: spare is the node number of its card's
//   trigger record (never 0), prev is the trigger record's card's number of lines, or for another
//   record the rank of its line among its card's lines (from 1), with SPACE_FORM when the line is
//   in the space form;
// - placement replaces the trigger record's prev by the place of its card's first line in the
//   file.
// Places, counts and ranks leave SPACE_FORM clear, which limits a run to MOST_RECORDS records
// (2^31 - 1: 64 GiB of nodes).
constexpr uint32_t SPACE_FORM = 0x80000000u;
constexpr uint64_t MOST_RECORDS = SPACE_FORM - 1;
// The trigger place of a card without a trigger record.
constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;

// Returns whether a classified node is a record of a transfer card.
inline bool Is_Transfer(const History_Node* node) { return node->spare != 0; }

// The lines of a transfer card's records in the third of the lists other than its trigger list
// (those five taken in the order B, M1 to M5) are in the space form, all others in the comma form:
// the record-by-record sweeps write that list's sweep so, and the file keeps their bytes. Both
// forms read back to the same record. The index, from 0, among the other lists:
constexpr int SPACE_FORM_OTHER_LIST = 2;

// Returns the list whose records of a card are written in the space form when the card's trigger
// record is in trigger_list: the other lists before trigger_list keep their index among the
// lists, those after it are one further on.
inline int Space_Form_List(int trigger_list) {
  return SPACE_FORM_OTHER_LIST < trigger_list ? SPACE_FORM_OTHER_LIST : SPACE_FORM_OTHER_LIST + 1;
}

// Returns the list that holds the record at place idx.
inline int List_Of(const uint32_t (&list_end)[PAYMENT_FILE_COUNT], uint32_t idx) {
  int list = 0;  // counted without branches: the records of a bucket come from every list
  for (int i = 0; i + 1 < PAYMENT_FILE_COUNT; ++i) list += idx >= list_end[i] ? 1 : 0;
  return list;
}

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
  key.lo = node->card_id.key;
  key.hi = 0;
  return key;
}

// Returns a well-mixed 64-bit hash of a card id.
inline uint64_t Hash_Of(Card_Key key) {
  uint64_t x = (key.lo ^ (uint64_t{key.hi} << 59 | uint64_t{key.hi})) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ (x >> 32);
}

// The buckets of a partition: bucket b holds the entries (node numbers) from start[b] to
// start[b + 1].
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

// Returns the card table size that serves every bucket at a load of at most two thirds.
size_t Card_Table_Size(const Buckets& buckets);

// One slot of a bucket's card table, an open-addressing hash table keyed by card id: the card's
// number among the bucket's cards; used marks a slot that holds a card.
struct Card_Slot {
  uint64_t lo;
  uint32_t card;
  uint8_t hi;
  uint8_t used;
};

// What a bucket knows of one of its cards.
struct Card_Lines {
  uint32_t trigger;       // the place of its first trigger record, or NO_TRIGGER
  uint32_t trigger_node;  // that record's node number
  uint32_t own;           // its other records in the trigger record's list
  uint32_t other;         // its records in the other lists
  uint32_t own_seen, other_seen;
  uint32_t slot;  // its slot in the card table
  int trigger_list;
};

// The scratch space of one classifying thread: its card table, its bucket's cards, and each
// entry's card, place and list.
struct Classify_Scratch {
  std::vector<Card_Slot> table;
  std::vector<Card_Lines> cards;
  std::vector<uint32_t> card_of;
  std::vector<uint32_t> place_of;
  std::vector<uint8_t> list_of;
};

// What classification adds up: the transfer cards and their lines, and per group of records
// (the groups in examination order, group g from place group_first[g] on) the lines of the cards
// whose trigger record is in it.
struct Classify_Sums {
  long long cards = 0;
  long long lines = 0;
  std::vector<uint64_t> group_lines;
};

// Classifies buckets first to end - 1 as above, adding to *sums (group_lines sized to the groups).
// entries holds each bucket's node numbers in examination order, and every record's prev field its
// place (and its spare field 0); list_end[i] is one past the place of list i's last record.
// The card table is *scratch's, made table_size slots (Card_Table_Size) when it is empty; it holds
// no used slot between calls. Buckets are independent: ranges may be classified on different
// threads, each with its own scratch and sums (sums are the same whatever the split).
void Classify_Bucket_Range(const uint32_t* entries, const Buckets& buckets, size_t first,
                           size_t end, const uint32_t (&list_end)[PAYMENT_FILE_COUNT],
                           const std::vector<uint32_t>& group_first, size_t table_size,
                           Classify_Scratch* scratch, Classify_Sums* sums);
