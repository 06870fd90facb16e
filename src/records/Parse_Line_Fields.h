// SPDX-License-Identifier: Apache-2.0
// The steps the plain and the vector line parsers share (internal to records/): the delimiter
// test derived from LINE_DELIMITERS, the atoi-like number conversion and the store into a record.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "records/Card_Key.h"
#include "records/History_Node.h"
#include "records/Line_Format.h"

constexpr int FIELD_COUNT = 5;
constexpr int NUMBER_FIELDS = 4;

// What a number field out of the 32-bit range gives, by field.
inline constexpr Parse_Status NUMBER_RANGE[NUMBER_FIELDS] = {PARSE_TAG_RANGE, PARSE_MODE_RANGE,
                                                             PARSE_CODE_RANGE, PARSE_FEE_RANGE};

// The positions 0 to 3 of the characters of LINE_DELIMITERS: each delimiter test expands over them
// at compile time, so the set is written down only there.
using Delimiter_Positions = std::make_index_sequence<sizeof LINE_DELIMITERS - 1>;

// Returns whether c is one of the characters of LINE_DELIMITERS at the given positions.
template <size_t... I>
inline bool Is_Delimiter_At(char c, std::index_sequence<I...> /*positions*/) {
  return ((c == LINE_DELIMITERS[I]) || ...);
}

// Returns whether c is one of LINE_DELIMITERS.
inline bool Is_Delimiter(char c) { return Is_Delimiter_At(c, Delimiter_Positions{}); }

// Converts [p, end) as atoi does: the white space a field can hold (CR, VT, FF), one sign, then
// the digits up to the first other character. Returns false when the digits leave the 32-bit
// signed range.
inline bool Convert(const char* p, const char* end, int32_t* value) {
  while (p < end && (*p == '\r' || *p == '\v' || *p == '\f')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  constexpr uint64_t LIMIT = uint64_t{1} << 31;  // |INT32_MIN|
  uint64_t magnitude = 0;
  for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
    magnitude = magnitude * 10 + static_cast<unsigned char>(*p - '0');
    if (magnitude > LIMIT) return false;
  }
  if (!negative && magnitude == LIMIT) return false;
  *value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

// Returns whether [p, end), a non-empty field, is a plain number: one optional sign, then one
// digit or more and nothing else.
inline bool Plain_Number(const char* p, const char* end) {
  if (*p == '+' || *p == '-') ++p;
  if (p == end) return false;
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(*p - '0') > 9) return false;
  }
  return true;
}

// Returns whether [p, end) holds a decimal digit.
inline bool Has_Digit(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(*p - '0') <= 9) return true;
  }
  return false;
}

// Returns what the number fields [begin[f], end[f]), f below NUMBER_FIELDS, hold.
inline Number_Form Numbers_Form(const char* const* begin, const char* const* end) {
  bool plain = true;
  bool digit = false;
  for (int f = 0; f < NUMBER_FIELDS; ++f) {
    plain = plain && Plain_Number(begin[f], end[f]);
    digit = digit || Has_Digit(begin[f], end[f]);
  }
  if (!digit) return NUMBERS_NO_DIGIT;
  return plain ? NUMBERS_PLAIN : NUMBERS_OTHER_CHARS;
}

// Returns the low 8 bits of value as a signed byte.
inline int8_t Low_Byte(int32_t value) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu));
}

static_assert(CARD_ID_MAX == 9, "a card id is one 8-byte word and a ninth byte");

// Stores the four numbers (tag, mode, code, fee) and a card id into node: the id's first 8 bytes
// zero-padded in card_word (in memory order), its ninth byte or zero in card_ninth.
inline void Store_Record(History_Node* node, const int32_t* value, uint64_t card_word,
                         char card_ninth) {
  node->tag = value[0];
  node->mode = Low_Byte(value[1]);
  node->code = Low_Byte(value[2]);
  Set_Fee(node, value[3]);
  node->card_id.key = Card_Key_Of_Words(card_word, static_cast<uint8_t>(card_ninth));
}
