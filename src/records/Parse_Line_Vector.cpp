// SPDX-License-Identifier: Apache-2.0
// The vector split of short history lines: compares of 16 or 32 bytes give a bit per byte for the
// delimiters, the zero bytes and the digits, and the fields are read off those masks.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Parse_Line_Vector.h"

#ifdef FARE_VECTOR_PARSE

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "records/Parse_Line.h"
#include "records/Parse_Line_Fields.h"

namespace {

// Lines up to this length are split with one 32-byte compare where the processor has AVX2.
constexpr size_t AVX2_LINE = 32;

// The masks of up to 64 bytes of text, a bit per byte.
struct Byte_Masks {
  uint64_t delimiters = 0;
  uint64_t zeros = 0;
  uint64_t digits = 0;
};

// Returns the value of the n decimal digits at p, 1 <= n <= 8, reading 8 bytes at once.
inline int32_t Digits_Value(const char* p, size_t n) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // Digit values, the first digit lowest; a borrow runs only into the bytes after the digits,
  // which the shift then drops, leaving eight digits with leading zeros.
  v = (v - 0x3030303030303030ull) << (8 * (8 - n));
  v = v * 10 + (v >> 8);  // pairs of digits
  v = ((v & 0x000000FF000000FFull) * 0x000F424000000064ull +
       ((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >>
      32;
  return static_cast<int32_t>(v);
}

// Converts the field of bytes b to e - 1 of line as Convert does. A run of at most 8 digits
// (all_digits says every number field is one; else the digit mask tells) is converted 8 bytes at
// a time, and a single digit directly. Returns false when the number leaves the 32-bit range.
inline bool Masked_Number(const char* line, int b, int e, bool all_digits, uint64_t digits,
                          int32_t* value) {
  auto n = static_cast<size_t>(e - b);
  if (n == 1 && all_digits) {  // mode and code, mostly
    *value = line[b] - '0';
    return true;
  }
  uint64_t field = (uint64_t{2} << (e - 1)) - (uint64_t{1} << b);  // bits b to e - 1
  if (n <= 8 && (all_digits || (digits & field) == field)) {
    *value = Digits_Value(line + b, n);  // plain digits: at most 8, always in range
    return true;
  }
  return Convert(line + b, line + e, value);
}

// Returns what the four number fields hold, given the bits of their first and their last bytes.
Number_Form Masked_Numbers_Form(const char* line, uint64_t starts, uint64_t lasts) {
  const char* begin[NUMBER_FIELDS];
  const char* end[NUMBER_FIELDS];
  for (int f = 0; f < NUMBER_FIELDS; ++f) {
    begin[f] = line + __builtin_ctzll(starts);
    end[f] = line + __builtin_ctzll(lasts) + 1;
    starts &= starts - 1;
    lasts &= lasts - 1;
  }
  return Numbers_Form(begin, end);
}

// Parse_Line for a line of len <= 64 bytes given its masks (bits at and beyond len are ignored),
// with LINE_PADDING readable bytes after it.
inline __attribute__((always_inline)) Parse_Status Parse_Masked_Line(const char* line, size_t len,
                                                                     const Byte_Masks& m,
                                                                     History_Node* node,
                                                                     Number_Form* form) {
  uint64_t in_line = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
  if ((m.zeros & in_line) != 0) return PARSE_NUL;
  uint64_t inside = ~m.delimiters & in_line;  // bytes of fields
  uint64_t starts = inside & ~(inside << 1);  // the first byte of each field
  uint64_t lasts = inside & ~(inside >> 1);   // the last byte of each field
  if (starts == 0) return PARSE_BLANK;
  uint64_t card_start = starts;
  for (int f = 1; f < FIELD_COUNT; ++f) card_start &= card_start - 1;
  if (card_start == 0) return PARSE_FEW_FIELDS;
  card_start &= 0 - card_start;
  // The usual line: the four numbers are runs of digits only.
  bool all_digits = (inside & (card_start - 1) & ~m.digits) == 0;
  // Plain digit runs need no look at their form; the other lines are rare.
  *form = all_digits ? NUMBERS_PLAIN : Masked_Numbers_Form(line, starts, lasts);
  int32_t value[NUMBER_FIELDS];
  for (int f = 0; f < NUMBER_FIELDS; ++f) {
    int b = __builtin_ctzll(starts);
    int e = __builtin_ctzll(lasts) + 1;
    starts &= starts - 1;
    lasts &= lasts - 1;
    if (!Masked_Number(line, b, e, all_digits, m.digits, &value[f])) return NUMBER_RANGE[f];
  }
  int b = __builtin_ctzll(starts);
  auto n = static_cast<size_t>(__builtin_ctzll(lasts) + 1 - b);
  if (n > CARD_ID_MAX) return PARSE_CARD_TOO_LONG;
  uint64_t card_word;
  std::memcpy(&card_word, line + b, sizeof card_word);  // the padding covers the bytes past n
  if (n < 8) card_word &= (uint64_t{1} << (8 * n)) - 1;
  Store_Record(node, value, card_word, n == 9 ? line[b + 8] : '\0');
  return PARSE_OK;
}

// Returns a bit per byte of chunk, set where the byte equals c.
inline uint64_t Equal_Mask_16(__m128i chunk, char c) {
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
}

// Returns a bit per byte of chunk, set where the byte is one of LINE_DELIMITERS.
template <size_t... I>
inline uint64_t Delimiter_Mask_16(__m128i chunk, std::index_sequence<I...> /*positions*/) {
  return (Equal_Mask_16(chunk, LINE_DELIMITERS[I]) | ...);
}

// Returns the masks of the 16 * chunks bytes at text (chunks <= 4), from 16-byte compares.
inline Byte_Masks Masks_16(const char* text, size_t chunks) {
  Byte_Masks m;
  for (size_t i = 0; i < chunks; ++i) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    __m128i above = _mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1));
    __m128i below = _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1));
    auto digits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(above, below)));
    m.delimiters |= Delimiter_Mask_16(chunk, Delimiter_Positions{}) << (16 * i);
    m.zeros |= Equal_Mask_16(chunk, '\0') << (16 * i);
    m.digits |= uint64_t{digits} << (16 * i);
  }
  return m;
}

// Parse_Line for a line of at most VECTOR_LINE bytes, split with 16-byte compares.
Parse_Status Parse_Line_16(const char* line, size_t len, History_Node* node, Number_Form* form) {
  return Parse_Masked_Line(line, len, Masks_16(line, (len + 15) / 16), node, form);
}

// Returns a bit per byte of chunk, set where the byte equals c.
__attribute__((target("avx2"))) inline uint64_t Equal_Mask_32(__m256i chunk, char c) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(c))));
}

// Returns a bit per byte of chunk, set where the byte is one of LINE_DELIMITERS.
template <size_t... I>
__attribute__((target("avx2"))) inline uint64_t Delimiter_Mask_32(
    __m256i chunk, std::index_sequence<I...> /*positions*/) {
  return (Equal_Mask_32(chunk, LINE_DELIMITERS[I]) | ...);
}

// Returns the masks of the 32 bytes at text, from 32-byte compares.
__attribute__((target("avx2"))) inline Byte_Masks Masks_32(const char* text) {
  __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  Byte_Masks m;
  m.delimiters = Delimiter_Mask_32(chunk, Delimiter_Positions{});
  m.zeros = Equal_Mask_32(chunk, '\0');
  __m256i above = _mm256_cmpgt_epi8(chunk, _mm256_set1_epi8('0' - 1));
  __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), chunk);
  m.digits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(above, below)));
  return m;
}

// Parse_Line for a line of at most AVX2_LINE bytes, split with one 32-byte compare.
__attribute__((target("avx2"))) Parse_Status Parse_Line_32(const char* line, size_t len,
                                                           History_Node* node, Number_Form* form) {
  return Parse_Masked_Line(line, len, Masks_32(line), node, form);
}

// Returns the widest vector path this processor offers.
Vector_Width Detect_Vector_Width() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? VECTOR_AVX2 : VECTOR_SSE2;
}

}  // namespace

Parse_Status Vector_Parse_Line(const char* line, size_t len, History_Node* node,
                               Number_Form* form) {
  if (len <= AVX2_LINE && Vector_Limit == VECTOR_AVX2) return Parse_Line_32(line, len, node, form);
  return Parse_Line_16(line, len, node, form);
}

#else  // no vector path: Parse_Line_Padded never calls Vector_Parse_Line

namespace {

Vector_Width Detect_Vector_Width() { return VECTOR_NONE; }

}  // namespace

Parse_Status Vector_Parse_Line(const char* line, size_t len, History_Node* node,
                               Number_Form* form) {
  return Parse_Line(line, len, node, form);
}

#endif

namespace {

const Vector_Width WIDEST_VECTOR = Detect_Vector_Width();

}  // namespace

Vector_Width Vector_Limit = WIDEST_VECTOR;

Vector_Width Widest_Vector_Width() { return WIDEST_VECTOR; }

Vector_Width Limit_Vector_Width(Vector_Width width) {
  Vector_Width before = Vector_Limit;
  Vector_Limit = width < WIDEST_VECTOR ? width : WIDEST_VECTOR;
  return before;
}
