// The records that move to "trans_history.txt", and their sort into file order: card by card in
// the order of their trigger places, and within a card by rank, each rank in examination order.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>

// Where a moved record's line stands within its card's lines. The moved records are collected
// rank by rank, each rank in examination order, so that a stable sort by trigger place alone
// leaves every card's records in rank order.
enum Rank : uint32_t {
  TRIGGER_LINE = 0,  // the trigger record
  OWN_LIST = 1,      // another record of the trigger's list
  OTHER_LIST = 2,    // a record of one of the other lists
  RANKS = 3,
};

// Flag in a moved record's trigger field: its line is written in the space form. Trigger places
// leave it clear (they are below 2^31).
constexpr uint32_t SPACE_FORM = 0x80000000u;

// One moved record: 8 bytes, so that the moved records and the sort's second copy of them fit
// in the memory the partition entries took whenever at most half the records move.
struct Moved {
  uint32_t trigger;  // the place of its card's trigger record in examination order, | SPACE_FORM
  uint32_t node;     // the record's node number
};

// Returns the sort key of a moved record: its trigger place.
inline uint32_t Sort_Key_Of(const Moved& m) { return m.trigger & ~SPACE_FORM; }

// Sorts the n moved records at data by Sort_Key_Of on the worker pool, keeping the order of
// records with equal keys (n at least 1), with an LSD radix sort over the low key_bits bits in as
// few passes of at most 13 bits as cover them. Each pass cuts the records into pieces of
// Piece_Size records, counts each piece's digits, and moves every piece's records to the places
// the counts give, piece after piece within each digit, so the order of equal keys is kept
// whatever the thread count. Returns where the sorted records are: data or scratch, which has
// room for n records too.
Moved* Parallel_Sort_Moved(Moved* data, Moved* scratch, size_t n, int key_bits);
