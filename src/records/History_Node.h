// One payment record in a record list, or one of a list's two sentinels.
#pragma once

#include <cstdint>

// A card id holds at most this many characters.
constexpr int CARD_ID_MAX = 9;

struct History_Node {
  History_Node* next;
  History_Node* prev;
  int32_t tag;
  int8_t mode;  // 1 = bus, 0 = metro; widened with its sign wherever it is read
  int8_t code;  // carried through unchanged
  int32_t fee;  // Won
  // The card id, owned by the record: up to CARD_ID_MAX characters, the rest of the array zero.
  // A card id never holds a zero byte, so two ids are equal exactly when the arrays are.
  char card_id[CARD_ID_MAX + 1];
};
