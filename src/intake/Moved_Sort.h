// The records that move to "trans_history.txt", and their sort into file order: card by card in
// the order of their trigger places, and within a card by rank, each rank in examination order.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <cstddef>
#include <cstdint>

// Where a moved record's line stands within its card's lines.
enum Rank : uint32_t {
  TRIGGER_LINE = 0,  // the trigger record
  OWN_LIST = 1,      // another record of the trigger's list
  OTHER_LIST = 2,    // a record of one of the other lists
  RANK_MASK = 3,
  SPACE_FORM = 4,  // flag: the line is written in the space form
};

// One moved record.
struct Moved {
  uint32_t trigger;  // the place of its card's trigger record in examination order
  uint32_t rank;     // a Rank, possibly with SPACE_FORM
  uint32_t node;     // the record's node number
};

// Returns the sort key of a moved record: its trigger place, then its rank.
inline uint64_t Sort_Key_Of(const Moved& m) {
  return uint64_t{m.trigger} << 2 | (m.rank & RANK_MASK);
}

// Sorts the n moved records at data by Sort_Key_Of, keeping the order of records with equal keys,
// (n at least 1) with an LSD radix sort over the low key_bits bits in as few passes of at most 13
// bits as cover them, on the worker pool: each pass cuts the records into pieces of Piece_Size
// records, counts each piece's digits, and moves every piece's records to the places the counts
// give, piece after piece within each digit, so the order of equal keys is kept whatever the
// thread count. Returns where the sorted records are: data or scratch, which has room for n
// records too.
Moved* Sort_Moved(Moved* data, Moved* scratch, size_t n, int key_bits);
