// SPDX-License-Identifier: Apache-2.0
// One payment record in a record list, or one of a list's two sentinels: 24 bytes. The fee and
// the card id are kept in packed forms and read and written through the functions below and in
// records/Card_Key.h, which give the same values as a 32-bit fee and a text of up to nine bytes.
#pragma once

#include <cstdint>

// A card id holds at most this many characters.
constexpr int CARD_ID_MAX = 9;

// A fee in 16 bits, or FEE_BESIDE when it lies outside them and is kept beside the node.
struct Node_Fee {
  int16_t narrow;
};
constexpr int16_t FEE_BESIDE = INT16_MIN;

// A card id as one 64-bit key (records/Card_Key.h): two keys are equal exactly when the ids are.
struct Node_Card {
  uint64_t key;
};

// Aligned to 8 bytes so that the key is one aligned word. The links are 32-bit node numbers
// (Node_Pool.h).
struct alignas(8) History_Node {
  uint32_t next;  // the node that follows in the list, as a node number; Next() reads it
  uint32_t prev;  // the node before it; Prev() reads it
  int32_t tag;
  int8_t mode;        // 1 = bus, 0 = metro; widened with its sign wherever it is read
  int8_t code;        // carried through unchanged
  Node_Fee fee;       // Won: Fee_Of() reads it, Set_Fee() writes it
  Node_Card card_id;  // owned by the record: Card_Key.h reads and writes it
};
static_assert(sizeof(History_Node) == 24, "a node is 24 bytes");

// The fees kept beside their nodes, by node address. A node's entry is written by Set_Fee and read
// only while the node holds FEE_BESIDE. Safe to call from several threads at once.
void Keep_Fee_Beside(History_Node* node, int32_t fee);
int32_t Fee_Beside(const History_Node* node);
// Forgets every fee kept beside a node (Release_All_Nodes).
void Forget_Fees_Beside();

// Returns node's fee in Won.
inline int32_t Fee_Of(const History_Node* node) {
  return node->fee.narrow != FEE_BESIDE ? node->fee.narrow : Fee_Beside(node);
}

// Sets node's fee in Won.
inline void Set_Fee(History_Node* node, int32_t fee) {
  if (fee > FEE_BESIDE && fee <= INT16_MAX) {
    node->fee.narrow = static_cast<int16_t>(fee);
  } else {
    Keep_Fee_Beside(node, fee);
  }
}
