// SPDX-License-Identifier: Apache-2.0
// A record's card id kept as one 64-bit key. An id of up to CARD_ID_MAX bytes below 0x80 (every
// id a terminal issues) is packed, seven bits a byte, into the low 63 bits; any other id is kept
// once in a table of such ids and its key is EXOTIC_CARD with its place there. Two keys are equal
// exactly when the ids are, so comparing and hashing cards works on the keys alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/History_Node.h"

constexpr uint64_t EXOTIC_CARD = uint64_t{1} << 63;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// Returns the key of an id with a byte of 0x80 or above, given as Card_Key_Of_Words takes it,
// entering it in their table first when it is new. Safe to call from several threads at once;
// throws std::bad_alloc.
uint64_t Exotic_Card_Key(uint64_t word, uint8_t ninth);
// Writes the id of an exotic key into out (room for CARD_ID_MAX bytes) and returns its length.
size_t Exotic_Card_Text(uint64_t key, char* out);
// Forgets every exotic id (Release_All_Nodes): keys made before are invalid afterwards.
void Forget_Exotic_Cards();

// Returns the key of an id given as its first eight bytes, zero-padded, in memory order (word)
// and its ninth byte or zero (ninth).
inline uint64_t Card_Key_Of_Words(uint64_t word, uint8_t ninth) {
  if (((word | ninth) & HIGH_BITS) != 0) return Exotic_Card_Key(word, ninth);
  // Seven bits a byte: pairs of bytes into 14 bits, pairs of those into 28, then into 56.
  uint64_t x = (word & 0x007F007F007F007Full) | ((word & 0x7F007F007F007F00ull) >> 1);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
  x = (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
  return x | uint64_t{ninth} << 56;
}

// Returns the key of the len bytes of text (1 to CARD_ID_MAX, none of them zero).
inline uint64_t Card_Key_Of_Text(const char* text, size_t len) {
  char bytes[CARD_ID_MAX] = {};
  std::memcpy(bytes, text, len);
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return Card_Key_Of_Words(word, static_cast<uint8_t>(bytes[8]));
}

// Writes the id of key into out (room for CARD_ID_MAX bytes; the bytes after the id may be changed
// too) and returns its length.
inline size_t Card_Key_Text(uint64_t key, char* out) {
  if ((key & EXOTIC_CARD) != 0) return Exotic_Card_Text(key, out);
  uint64_t x = key & 0x00FFFFFFFFFFFFFFull;
  x = (x & 0x000000000FFFFFFFull) | ((x & 0x00FFFFFFF0000000ull) << 4);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x0FFFC0000FFFC000ull) << 2);
  x = (x & 0x007F007F007F007Full) | ((x & 0x3F803F803F803F80ull) << 1);
  std::memcpy(out, &x, sizeof x);
  out[8] = static_cast<char>(key >> 56);
  // The id's bytes are not zero and the rest is: its length is that of the key's used bits.
  auto used = static_cast<size_t>(64 - __builtin_clzll(key | 1));
  return (used + 6) / 7;
}

// Writes node's card id into out (room for CARD_ID_MAX bytes) and returns its length.
inline size_t Card_Id_Text(const History_Node* node, char* out) {
  return Card_Key_Text(node->card_id.key, out);
}

// Returns whether node's card id ends in a carriage return.
inline bool Card_Id_Ends_In_CR(const History_Node* node) {
  char text[CARD_ID_MAX];
  size_t len = Card_Id_Text(node, text);
  return len != 0 && text[len - 1] == '\r';
}

// Returns whether two records belong to the same card.
inline bool Same_Card_Id(const History_Node* a, const History_Node* b) {
  return a->card_id.key == b->card_id.key;
}
