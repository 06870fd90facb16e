// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Card_Partition.h"

#include <algorithm>

#include "intake/Trigger_Band.h"

namespace {

constexpr size_t PREFETCH_AHEAD = 32;   // entries whose nodes are fetched ahead of their use
constexpr uint32_t PREFETCH_CARDS = 8;  // cards whose trigger records are fetched ahead of use

struct Bucket_Work {
  const uint32_t (&list_end)[PAYMENT_FILE_COUNT];
  const std::vector<uint32_t>& group_first;
  Classify_Scratch* s;
  Classify_Sums* sums;
  std::vector<uint32_t>* card_lines;

  // Finds each entry's card, and each card's first trigger record: the entries come in
  // examination order. Returns the number of cards.
  size_t Find_Cards(const uint32_t* first, size_t n) {
    std::vector<Card_Slot>& table = s->table;
    size_t mask = table.size() - 1;
    size_t cards = 0;
    for (size_t k = 0; k < n; ++k) {
      if (k + PREFETCH_AHEAD < n) __builtin_prefetch(Node_At(first[k + PREFETCH_AHEAD]));
      const History_Node* node = Node_At(first[k]);
      Card_Key key = Card_Key_Of(node);
      size_t i = Hash_Of(key) & mask;
      while (table[i].used && (table[i].lo != key.lo || table[i].hi != key.hi)) i = (i + 1) & mask;
      if (!table[i].used) {
        table[i] = Card_Slot{key.lo, static_cast<uint32_t>(cards), key.hi, 1};
        s->cards[cards++] = Card_Lines{NO_TRIGGER, 0, 0, 0, 0, 0, static_cast<uint32_t>(i), 0};
      }
      uint32_t place = node->prev;
      int list = List_Of(list_end, place);
      Card_Lines& card = s->cards[table[i].card];
      if (card.trigger == NO_TRIGGER && In_Trigger_Band(list, node->fee)) {
        card.trigger = place;
        card.trigger_list = list;
      }
      s->card_of[k] = table[i].card;
      s->place_of[k] = place;
      s->list_of[k] = static_cast<uint8_t>(list);
    }
    return cards;
  }

  // Counts each transfer card's records in its trigger record's list and in the others.
  void Count_Lines(size_t n) {
    for (size_t k = 0; k < n; ++k) {
      Card_Lines& card = s->cards[s->card_of[k]];
      if (card.trigger == NO_TRIGGER || s->place_of[k] == card.trigger) continue;
      if (s->list_of[k] == card.trigger_list) {
        ++card.own;
      } else {
        ++card.other;
      }
    }
  }

  // Gives each transfer card its first place in the bucket's order, card by card, adds it to the
  // sums and to the card lines. Returns the bucket's moved records.
  uint32_t Lay_Out_Cards(size_t cards) {
    size_t count_at = card_lines->size();
    card_lines->push_back(0);
    uint32_t moved = 0;
    for (size_t c = 0; c < cards; ++c) {
      Card_Lines& card = s->cards[c];
      if (card.trigger == NO_TRIGGER) continue;
      uint32_t lines = 1 + card.own + card.other;
      card.first = moved;
      card.next_own = moved + 1;
      card.next_other = moved + 1 + card.own;
      moved += lines;
      ++(*card_lines)[count_at];
      card_lines->push_back(lines);
      ++sums->cards;
      sums->lines += lines;
      size_t g = static_cast<size_t>(
          std::upper_bound(group_first.begin(), group_first.end(), card.trigger) -
          group_first.begin() - 1);
      sums->group_lines[g] += lines;
    }
    return moved;
  }

  // Marks the nodes of the transfer cards' records (Card_Partition.h) and puts their node numbers
  // in the bucket's order, each card's from its first place: the trigger record, its list's other
  // records, the other lists' records.
  void Mark(const uint32_t* first, size_t n) {
    uint32_t* order = s->order.data();
    for (size_t k = 0; k < n; ++k) {
      if (k + PREFETCH_AHEAD < n && s->cards[s->card_of[k + PREFETCH_AHEAD]].trigger != NO_TRIGGER)
        __builtin_prefetch(Node_At(first[k + PREFETCH_AHEAD]), 1);
      Card_Lines& card = s->cards[s->card_of[k]];
      if (card.trigger == NO_TRIGGER) continue;
      History_Node* node = Node_At(first[k]);
      if (s->place_of[k] == card.trigger) {
        node->prev = TRIGGER_BIT | (1 + card.own + card.other);
        order[card.first] = first[k];
      } else if (s->list_of[k] == card.trigger_list) {
        node->prev = MOVED_MARK;
        order[card.next_own++] = first[k];
      } else {
        bool space = s->list_of[k] == Space_Form_List(card.trigger_list);
        node->prev = space ? SPACE_FORM_MARK : MOVED_MARK;
        order[card.next_other++] = first[k];
      }
    }
  }

  void Classify(uint32_t* first, size_t n) {
    if (s->card_of.size() < n) {
      s->cards.resize(n);
      s->card_of.resize(n);
      s->place_of.resize(n);
      s->list_of.resize(n);
      s->order.resize(n);
    }
    size_t cards = Find_Cards(first, n);
    Count_Lines(n);
    uint32_t moved = Lay_Out_Cards(cards);
    Mark(first, n);
    std::copy(s->order.begin(), s->order.begin() + moved, first);
    // Empty the slots used, not the whole table, for the next bucket.
    for (size_t c = 0; c < cards; ++c) s->table[s->cards[c].slot].used = 0;
  }
};

// Places the moved records of one bucket, its cards' lines from at on; returns where the next
// bucket's lines begin. The trigger records' nodes are fetched PREFETCH_CARDS cards ahead.
const uint32_t* Place_Bucket(const uint32_t* entries, const uint32_t* at, uint32_t* moved) {
  uint32_t cards = *at++;
  const uint32_t* ahead = entries;
  uint32_t fetched = 0;
  for (uint32_t c = 0; c < cards; ++c) {
    for (; fetched < cards && fetched < c + PREFETCH_CARDS; ahead += at[fetched++]) {
      __builtin_prefetch(Node_At(*ahead), 1);
    }
    uint32_t lines = at[c];
    History_Node* trigger = Node_At(*entries);
    std::copy(entries, entries + lines, moved + (trigger->prev & ~TRIGGER_BIT));
    trigger->prev = MOVED_MARK;
    entries += lines;
  }
  return at + cards;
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

void Classify_Bucket_Range(uint32_t* entries, const Buckets& buckets, size_t first, size_t end,
                           const uint32_t (&list_end)[PAYMENT_FILE_COUNT],
                           const std::vector<uint32_t>& group_first, size_t table_size,
                           Classify_Scratch* scratch, Classify_Sums* sums,
                           std::vector<uint32_t>* card_lines) {
  if (scratch->table.empty()) scratch->table.assign(table_size, Card_Slot{0, 0, 0, 0});
  Bucket_Work work{list_end, group_first, scratch, sums, card_lines};
  for (size_t b = first; b < end; ++b) {
    work.Classify(entries + buckets.start[b], buckets.start[b + 1] - buckets.start[b]);
  }
}

void Place_Bucket_Range(const uint32_t* entries, const Buckets& buckets, size_t first, size_t end,
                        const std::vector<uint32_t>& card_lines, uint32_t* moved) {
  const uint32_t* at = card_lines.data();
  for (size_t b = first; b < end; ++b) at = Place_Bucket(entries + buckets.start[b], at, moved);
}
