// SPDX-License-Identifier: Apache-2.0
// The exchange sort's order from the ring of each tag, rebuilt backwards with two Fenwick trees.
//
// The ring of tag v holds its rows r_1 .. r_k in table order. Between putting r_j at the back
// and putting r_{j+1} there (or the end of the table, for j = k), the ring of j rows turns c_j
// times, c_j being the number of rows of smaller tags between the two. Right after r_j goes in it
// stands last; the turns move it to place (j - 1 - c_j) mod j from the front. Adding r_{j+1} and
// turning keep the others' cyclic order, and the row after r_{j+1} in it is the earlier ring's
// front. So the final places are found from r_k back to r_1: r_j takes the free place
// (f + j - 1 - c_j) mod j counted cyclically among the j places still free from the earlier
// ring's front f, and the place after it becomes the front of the ring one row smaller.
#include "settlement/Group_Order.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Counts over places 1 .. size; Index is wide enough for the number of rows.
template <typename Index>
struct Fenwick {
  std::vector<Index> tree;  // tree[0] unused

  // Sets the first size counts to one, the rest of the tree unused.
  void Fill_Ones(size_t size) {
    if (tree.size() < size + 1) tree.resize(size + 1);
    for (size_t i = 1; i <= size; ++i) tree[i] = static_cast<Index>(i & (~i + 1));
  }

  void Add(size_t place, size_t size, Index delta) {
    for (size_t i = place; i <= size; i += i & (~i + 1)) tree[i] += delta;
  }

  // Returns the sum of the counts of places 1 .. place.
  Index Prefix(size_t place) const {
    Index sum = 0;
    for (size_t i = place; i > 0; i -= i & (~i + 1)) sum += tree[i];
    return sum;
  }

  // Returns the place (1-based) of the count that brings the prefix sum past rank; counts are 0
  // or 1, so this is the free place of rank `rank`, from 0.
  size_t Find(Index rank, size_t size) const {
    size_t place = 0;
    size_t step = 1;
    while (step * 2 <= size) step *= 2;
    for (; step > 0; step /= 2) {
      if (place + step <= size && tree[place + step] <= rank) {
        place += step;
        rank -= tree[place];
      }
    }
    return place + 1;
  }
};

// A row's sort key: its tag, then its place in the table.
template <typename Index>
struct Key {
  int32_t tag;
  Index row;
};

// Places the k rows of one tag, keys[0 .. k), into out[0 .. k). smaller counts the rows of smaller
// tags by table place (1-based); there are `below` of them. turns and vacant are scratch.
template <typename Index>
void Place_Tag(const Arr& table, const Key<Index>* keys, Index k, const Fenwick<Index>& smaller,
               Index below, std::vector<Index>* turns, Fenwick<Index>* vacant, Arr_Row* out) {
  // turns[j] = c_{j+1}: the smaller-tag rows after row j of the tag up to the next one.
  turns->resize(k);
  Index after = 0;  // smaller-tag rows after the row of the tag last looked at
  for (Index j = k; j-- > 0;) {
    Index here = below - smaller.Prefix(static_cast<size_t>(keys[j].row) + 1);
    (*turns)[j] = here - after;
    after = here;
  }
  vacant->Fill_Ones(k);
  Index front = 0;
  for (Index j = k; j > 0; --j) {
    Index rank = front + (j - 1 - (*turns)[j - 1] % j);  // front and the turn term are each below j
    if (rank >= j) rank -= j;
    size_t place = vacant->Find(rank, k);
    out[place - 1] = table[keys[j - 1].row];
    vacant->Add(place, k, static_cast<Index>(-1));
    front = j > 1 ? rank % (j - 1) : 0;
  }
}

template <typename Index>
void Order_With(Arr* table) {
  const Arr& rows = *table;
  const size_t n = rows.size();
  std::vector<Key<Index>> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = {rows[i].tag, static_cast<Index>(i)};
  std::sort(keys.begin(), keys.end(), [](const Key<Index>& a, const Key<Index>& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.row < b.row;
  });
  // Rows of smaller tags are counted only up to the last tag that repeats: a tag of one row takes
  // its place without them, so distinct tags cost the key sort alone.
  size_t last_repeat = 0;  // one past the last row whose tag is the one before it
  for (size_t i = 1; i < n; ++i) {
    if (keys[i].tag == keys[i - 1].tag) last_repeat = i + 1;
  }
  Arr out(n);
  Fenwick<Index> smaller;
  if (last_repeat > 0) smaller.tree.assign(n + 1, 0);
  Fenwick<Index> vacant;
  std::vector<Index> turns;
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && keys[end].tag == keys[first].tag) ++end;
    if (end - first == 1) {
      out[first] = rows[keys[first].row];
    } else {
      Place_Tag<Index>(rows, &keys[first], static_cast<Index>(end - first), smaller,
                       static_cast<Index>(first), &turns, &vacant, &out[first]);
    }
    for (size_t i = first; end < last_repeat && i < end; ++i) {
      smaller.Add(static_cast<size_t>(keys[i].row) + 1, n, 1);
    }
    first = end;
  }
  table->swap(out);
}

}  // namespace

void Exchange_Order(Arr* table) {
  // 32-bit places halve the scratch memory. Ranks are summed up to twice the row count, so the
  // 32-bit form takes tables of at most 2^31 rows.
  if (table->size() <= (size_t{1} << 31)) {
    Order_With<uint32_t>(table);
  } else {
    Order_With<uint64_t>(table);
  }
}
