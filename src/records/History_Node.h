// SPDX-License-Identifier: Apache-2.0
// One payment record in a record list, or one of a list's two sentinels.
#pragma once

#include <cstdint>

// A card id holds at most this many characters.
constexpr int CARD_ID_MAX = 9;

// 32 bytes, aligned to them, so that a node never spans two cache lines. The links are 32-bit
// node numbers (Node_Pool.h), which keeps the node at half a cache line.
struct alignas(32) History_Node {
  uint32_t next;  // the node that follows in the list, as a node number; Next() reads it
  uint32_t prev;  // the node before it; Prev() reads it
  int32_t tag;
  int32_t fee;  // Won
  int8_t mode;  // 1 = bus, 0 = metro; widened with its sign wherever it is read
  int8_t code;  // carried through unchanged
  // The card id, owned by the record: up to CARD_ID_MAX characters, the rest of the array zero.
  // A card id never holds a zero byte, so two ids are equal exactly when the arrays are.
  char card_id[CARD_ID_MAX + 1];
  // Padding to 32 bytes, and extraction's scratch: while transfer extraction runs, this field and
  // the prev link hold its figures for the record (the release of the moved records links the
  // kept ones up again). No other step reads it.
  uint32_t spare;
};
static_assert(sizeof(History_Node) == 32, "a node is half a cache line");
