// SPDX-License-Identifier: Apache-2.0
// Finding the transfer cards of a batch and where each of their records' lines goes: the records
// are partitioned by a hash of their card id into buckets small enough that a bucket's card table
// stays in cache, then each bucket is classified with one table: each card's first trigger
// record, if it has one, and its records in the order of their lines; once the trigger records
// have given their cards' places in the file, each bucket puts its moved records there.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "batch/Batch_Files.h"
#include "records/History_Node.h"
#include "records/Node_Pool.h"

// While extraction runs, the records' prev links are its scratch: nothing reads them until the
// moved records are released, which links the kept ones up again.
// - the partition sets prev to the record's bucket while it counts, then to its place in
//   examination order;
// - classification marks the trigger record of each transfer card TRIGGER_BIT | the card's
//   number of lines, and every other record of a transfer card MOVED_MARK, or SPACE_FORM_MARK when
//   its line is in the space form; the records of the other cards keep their places;
// - placement turns a trigger record's mark into TRIGGER_BIT | the place of its card's first
//   line in the file, and keeps the card's number of lines in the moved records' array at that
//   place until its records are put there; then the mark becomes MOVED_MARK.
// Places and counts are at most MOST_RECORDS, so that a trigger record's mark stays below
// MOVED_MARK: a run holds at most 2^31 - 3 records.
constexpr uint32_t TRIGGER_BIT = 0x80000000u;
constexpr uint32_t MOVED_MARK = 0xFFFFFFFEu;
constexpr uint32_t SPACE_FORM_MARK = 0xFFFFFFFFu;
constexpr uint64_t MOST_RECORDS = MOVED_MARK - TRIGGER_BIT - 1;
// The trigger place of a card without a trigger record.
constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;

// Returns whether a classified and placed node is a record of a transfer card.
inline bool Is_Transfer(const History_Node* node) { return node->prev >= MOVED_MARK; }
// Returns whether a placed moved record's line is in the space form.
inline bool Is_Space_Form(const History_Node* node) { return node->prev == SPACE_FORM_MARK; }
// Returns whether a classified node's prev mark is that of a trigger record.
inline bool Is_Trigger_Mark(uint32_t prev) { return prev >= TRIGGER_BIT && prev < MOVED_MARK; }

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

// Records per bucket on average: a bucket's card table and the cache lines of its nodes then stay
// in L2 between the bucket's reads and writes of them.
constexpr size_t BUCKET_TARGET = 4096;
// A record's bucket is given by at most the top BUCKET_BITS_MOST bits of its card hash: at most
// 2^16 buckets (BUCKET_TARGET each up to 2^28 records).
constexpr int BUCKET_BITS_MOST = 16;

// Returns a record's card key (records/Card_Key.h): equal exactly when the card ids are.
inline uint64_t Card_Key_Of(const History_Node* node) { return node->card_id.key; }

// Returns a well-mixed 64-bit hash of a card id.
inline uint64_t Hash_Of(uint64_t key) {
  uint64_t x = key * 0x9E3779B97F4A7C15ull;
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
  uint64_t key;
  uint32_t card;
  uint32_t used;
};

// What a bucket knows of one of its cards.
struct Card_Lines {
  uint32_t trigger;               // the place of its first trigger record, or NO_TRIGGER
  uint32_t own;                   // its other records in the trigger record's list
  uint32_t other;                 // its records in the other lists
  uint32_t trigger_at;            // its trigger record's place in the bucket's order
  uint32_t next_own, next_other;  // where its next other records of each kind go there
  uint32_t slot;                  // its slot in the card table
  int trigger_list;
};

// The scratch space of one classifying thread: its card table, its bucket's cards, each entry's
// card, place and list, and the bucket's moved records in the order of their lines.
struct Classify_Scratch {
  std::vector<Card_Slot> table;
  std::vector<Card_Lines> cards;
  std::vector<uint32_t> card_of;
  std::vector<uint32_t> place_of;
  std::vector<uint8_t> list_of;
  std::vector<uint32_t> order;
};

// What classification adds up: the transfer cards and their lines, and per group of records
// (the groups in examination order, group g from place group_first[g] on) the lines of the cards
// whose trigger record is in it.
struct Classify_Sums {
  long long cards = 0;
  long long lines = 0;
  std::vector<uint64_t> group_lines;
};

// What a classified bucket moves: its transfer cards and their records.
struct Bucket_Moved {
  uint32_t cards;
  uint32_t records;
};

// Classifies buckets first to end - 1 as above, adding to *sums (group_lines sized to the groups).
// entries holds each bucket's node numbers in examination order, and every record's prev field its
// place; list_end[i] is one past the place of list i's last record. Marks the nodes of the
// transfer cards' records (above), sets moved_of[b] for each bucket b, and puts its moved records
// first among its entries in the bucket's order: the trigger records, card by card (its cards
// numbered by first entry), then the other records card by card, each card's in the order of
// their lines: its trigger record's list's, then the other lists', each in examination order.
// The card table is *scratch's, made table_size slots (Card_Table_Size) when it is empty; it
// holds no used slot between calls. Buckets are independent: ranges may be classified on
// different threads, each with its own scratch and sums (sums are the same whatever the split).
void Classify_Bucket_Range(uint32_t* entries, const Buckets& buckets, size_t first, size_t end,
                           const uint32_t (&list_end)[PAYMENT_FILE_COUNT],
                           const std::vector<uint32_t>& group_first, size_t table_size,
                           Classify_Scratch* scratch, Classify_Sums* sums, Bucket_Moved* moved_of);

// Puts the moved records of buckets first to end - 1 at their places in moved: joined holds
// those buckets' moved records one bucket after another, each as classified above. Each card's
// lines go from the place in its trigger record's mark on, where moved holds the card's number of
// lines. Then marks each trigger record MOVED_MARK. Ranges may be placed on different threads.
void Place_Bucket_Range(const uint32_t* joined, const Bucket_Moved* moved_of, size_t first,
                        size_t end, uint32_t* moved);
