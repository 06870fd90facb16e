// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
#include "intake/Card_Partition.h"

#include <algorithm>

#include "intake/Trigger_Band.h"

namespace {

constexpr size_t PREFETCH_AHEAD = 32;  // entries whose nodes are fetched ahead of their use
constexpr uint32_t PLACE_AHEAD = 8;    // cards between the steps of their placement

struct Bucket_Work {
  const uint32_t (&list_end)[PAYMENT_FILE_COUNT];
  const std::vector<uint32_t>& group_first;
  Classify_Scratch* s;
  Classify_Sums* sums;
  uint32_t transfer_cards;  // the bucket's

  // Finds each entry's card, and each card's first trigger record: the entries come in
  // examination order. Returns the number of cards.
  size_t Find_Cards(const uint32_t* first, size_t n) {
    std::vector<Card_Slot>& table = s->table;
    size_t mask = table.size() - 1;
    size_t cards = 0;
    transfer_cards = 0;
    for (size_t k = 0; k < n; ++k) {
      if (k + PREFETCH_AHEAD < n) Prefetch_Node(Node_At(first[k + PREFETCH_AHEAD]));
      const History_Node* node = Node_At(first[k]);
      uint64_t key = Card_Key_Of(node);
      size_t i = Hash_Of(key) & mask;
      while (table[i].used && table[i].key != key) i = (i + 1) & mask;
      if (!table[i].used) {
        table[i] = Card_Slot{key, static_cast<uint32_t>(cards), 1};
        s->cards[cards++] = Card_Lines{NO_TRIGGER, 0, 0, 0, 0, 0, static_cast<uint32_t>(i), 0};
      }
      uint32_t place = node->prev;
      int list = List_Of(list_end, place);
      Card_Lines& card = s->cards[table[i].card];
      if (card.trigger == NO_TRIGGER && In_Trigger_Band(list, Fee_Of(node))) {
        card.trigger = place;
        card.trigger_list = list;
        ++transfer_cards;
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

  // Gives each transfer card, card by card, its places in the bucket's order (Card_Partition.h),
  // and adds it to the sums. Returns the bucket's moved records.
  uint32_t Lay_Out_Cards(size_t cards) {
    uint32_t triggers = 0, rest = transfer_cards;
    for (size_t c = 0; c < cards; ++c) {
      Card_Lines& card = s->cards[c];
      if (card.trigger == NO_TRIGGER) continue;
      card.trigger_at = triggers++;
      card.next_own = rest;
      card.next_other = rest + card.own;
      rest += card.own + card.other;
      uint32_t lines = 1 + card.own + card.other;
      ++sums->cards;
      sums->lines += lines;
      size_t g = static_cast<size_t>(
          std::upper_bound(group_first.begin(), group_first.end(), card.trigger) -
          group_first.begin() - 1);
      sums->group_lines[g] += lines;
    }
    return rest;
  }

  // Marks the nodes of the transfer cards' records (Card_Partition.h) and puts their node numbers
  // at their places in the bucket's order.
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
        order[card.trigger_at] = first[k];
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

  Bucket_Moved Classify(uint32_t* first, size_t n) {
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
    return {transfer_cards, moved};
  }
};

// Places the moved records of one bucket with `cards` transfer cards. Three steps apart: a
// trigger record's node is fetched, then the start of its card's lines, then they are written.
void Place_Bucket(const uint32_t* entries, uint32_t cards, uint32_t* moved) {
  const uint32_t* rest = entries + cards;
  for (uint32_t c = 0; c < cards; ++c) {
    if (c + 2 * PLACE_AHEAD < cards) __builtin_prefetch(Node_At(entries[c + 2 * PLACE_AHEAD]), 1);
    if (c + PLACE_AHEAD < cards) {
      __builtin_prefetch(moved + (Node_At(entries[c + PLACE_AHEAD])->prev & ~TRIGGER_BIT), 1);
    }
    History_Node* trigger = Node_At(entries[c]);
    uint32_t* line = moved + (trigger->prev & ~TRIGGER_BIT);
    uint32_t others = *line - 1;
    *line = entries[c];
    std::copy(rest, rest + others, line + 1);
    rest += others;
    trigger->prev = MOVED_MARK;
  }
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
                           Classify_Scratch* scratch, Classify_Sums* sums, Bucket_Moved* moved_of) {
  if (scratch->table.empty()) scratch->table.assign(table_size, Card_Slot{0, 0, 0});
  Bucket_Work work{list_end, group_first, scratch, sums, 0};
  for (size_t b = first; b < end; ++b) {
    moved_of[b] =
        work.Classify(entries + buckets.start[b], buckets.start[b + 1] - buckets.start[b]);
  }
}

void Place_Bucket_Range(const uint32_t* joined, const Bucket_Moved* moved_of, size_t first,
                        size_t end, uint32_t* moved) {
  for (size_t b = first; b < end; ++b) {
    Place_Bucket(joined, moved_of[b].cards, moved);
    joined += moved_of[b].records;
  }
}
