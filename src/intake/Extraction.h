// What the phases of transfer extraction (HistoryData_Reader_Manager.cpp) hand on to each other:
// how the lists are cut, the scratch area and the moved records, with the rules that place a
// moved record's line.
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "batch/Batch_Files.h"
#include "intake/Card_Partition.h"
#include "intake/Moved_Sort.h"
#include "platform/Big_Array.h"
#include "records/History_Node.h"

// A run of consecutive records of one list (records/List_Runs.h) with its place in examination
// order.
struct Place_Run {
  History_Node* first;
  uint32_t count;
  uint32_t start;  // the place of its first record
  int list;
};

// How the lists are cut: every list's runs in examination order, and the runs joined into groups
// of consecutive runs, each of about Piece_Size records or more.
struct Run_Plan {
  std::vector<Place_Run> runs;
  std::vector<size_t> group_start;  // group g holds runs group_start[g] to group_start[g + 1] - 1
  size_t Groups() const { return group_start.size() - 1; }
};

struct Extraction {
  uint64_t total = 0;                     // records in lists B and M1 to M5
  uint32_t list_end[PAYMENT_FILE_COUNT];  // one past the place of each list's last record
  Buckets buckets;
  // The partition entries, then over them the moved records and the sort's second copy. Each
  // record's place, then its trigger place, is kept in its node's spare field (Card_Partition.h).
  std::optional<Big_Array<Entry>> area;
  Moved* moved = nullptr;  // the moved records in file order
  size_t moved_count = 0;
};

// Allocates the scratch area for x->total records, not touched. One area holds first the
// partition entries, then over them the moved records and the sort's second copy: fresh memory is
// costly to touch, so it is touched once. Only the part in use is ever touched; with
// more moved records than two thirds of all, the sort reaches beyond the entries.
inline void Allocate_Scratch(Extraction* x) {
  static_assert(alignof(Entry) % alignof(Moved) == 0);
  size_t n = static_cast<size_t>(x->total);
  size_t area_bytes = std::max(n * sizeof(Entry), 2 * n * sizeof(Moved)) + sizeof(Entry);
  x->area.emplace((area_bytes + sizeof(Entry) - 1) / sizeof(Entry));
}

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
  int list = 0;  // counted without branches: the lists of moved records come in no order
  for (int i = 0; i + 1 < PAYMENT_FILE_COUNT; ++i) list += idx >= list_end[i] ? 1 : 0;
  return list;
}

// Returns the moved record for the record at place idx of list `list`, node number `node`, whose
// card's trigger record is at place trigger.
inline Moved Moved_Of(const uint32_t (&list_end)[PAYMENT_FILE_COUNT], int list, uint32_t idx,
                      uint32_t trigger, uint32_t node) {
  int own = List_Of(list_end, trigger);
  uint32_t rank = idx == trigger ? TRIGGER_LINE : list == own ? OWN_LIST : OTHER_LIST;
  if (list == Space_Form_List(own)) rank |= SPACE_FORM;
  return Moved{trigger, rank, node};
}

// Returns the bits of the sort key of the moved records of x: two for the rank above the bits of
// a place.
inline int Sort_Key_Bits(const Extraction& x) {
  int idx_bits = 1;
  while ((uint64_t{1} << idx_bits) < x.total) ++idx_bits;
  return idx_bits + 2;
}
