// Splitting and converting one history line, and writing a record back as a line.
#include "records/Parse_Line.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

constexpr int FIELD_COUNT = 5;
constexpr int NUMBER_FIELDS = 4;

inline int8_t Low_Byte(int32_t value) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu));
}

inline bool Is_Delimiter(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; }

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

// Fills node from the five fields [begin[f], end[f]). Returns the status.
Parse_Status Fill(const char* const* begin, const char* const* end, History_Node* node) {
  static constexpr Parse_Status RANGE[NUMBER_FIELDS] = {PARSE_TAG_RANGE, PARSE_MODE_RANGE,
                                                        PARSE_CODE_RANGE, PARSE_FEE_RANGE};
  int32_t value[NUMBER_FIELDS];
  for (int f = 0; f < NUMBER_FIELDS; ++f) {
    if (!Convert(begin[f], end[f], &value[f])) return RANGE[f];
  }
  size_t card_len = static_cast<size_t>(end[4] - begin[4]);
  if (card_len > CARD_ID_MAX) return PARSE_CARD_TOO_LONG;
  node->tag = value[0];
  node->mode = Low_Byte(value[1]);
  node->code = Low_Byte(value[2]);
  node->fee = value[3];
  std::memset(node->card_id, 0, sizeof node->card_id);
  std::memcpy(node->card_id, begin[4], card_len);
  return PARSE_OK;
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define FARE_VECTOR_PARSE 1
// Lines up to this length are split with 64-bit masks from vector compares.
constexpr size_t VECTOR_LINE = 64;
static_assert(VECTOR_LINE <= LINE_PADDING, "the four 16-byte loads stay within the padding");

// Returns a bit per byte of chunk, set where the byte equals c.
inline uint64_t Equal_Mask(__m128i chunk, char c) {
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
}

// Returns a bit per byte of chunk, set where the byte is a decimal digit.
inline uint64_t Digit_Mask(__m128i chunk) {
  __m128i above = _mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1));
  __m128i below = _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1));
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}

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

// Parse_Line for a line of len <= 64 bytes given as masks, a bit per byte: its delimiters, its
// zero bytes and its digits (bits at and beyond len are ignored).
inline __attribute__((always_inline)) Parse_Status Parse_Masked_Line(const char* line, size_t len,
                                                                     uint64_t delimiters,
                                                                     uint64_t zeros,
                                                                     uint64_t digits,
                                                                     History_Node* node) {
  uint64_t in_line = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
  if ((zeros & in_line) != 0) return PARSE_NUL;
  uint64_t inside = ~delimiters & in_line;    // bytes of fields
  uint64_t starts = inside & ~(inside << 1);  // the first byte of each field
  uint64_t lasts = inside & ~(inside >> 1);   // the last byte of each field
  if (starts == 0) return PARSE_BLANK;
  uint64_t after_fourth = starts;
  for (int f = 1; f < FIELD_COUNT; ++f) after_fourth &= after_fourth - 1;
  if (after_fourth == 0) return PARSE_FEW_FIELDS;
  int32_t value[NUMBER_FIELDS];
  // The usual line: the four numbers are runs of at most 8 digits, which need no other check.
  uint64_t card_start = after_fourth & (0 - after_fourth);
  bool plain = (inside & (card_start - 1) & ~digits) == 0;
  uint64_t first_starts = starts, first_lasts = lasts;
  for (int f = 0; plain && f < NUMBER_FIELDS; ++f) {
    int b = __builtin_ctzll(starts);
    int e = __builtin_ctzll(lasts) + 1;
    starts &= starts - 1;
    lasts &= lasts - 1;
    if (e - b > 8) {
      plain = false;
      break;
    }
    // Mode and code are mostly one digit.
    value[f] = e - b == 1 ? line[b] - '0' : Digits_Value(line + b, static_cast<size_t>(e - b));
  }
  if (!plain) {
    static constexpr Parse_Status RANGE[NUMBER_FIELDS] = {PARSE_TAG_RANGE, PARSE_MODE_RANGE,
                                                          PARSE_CODE_RANGE, PARSE_FEE_RANGE};
    starts = first_starts;
    lasts = first_lasts;
    for (int f = 0; f < NUMBER_FIELDS; ++f) {
      int b = __builtin_ctzll(starts);
      int e = __builtin_ctzll(lasts) + 1;
      starts &= starts - 1;
      lasts &= lasts - 1;
      size_t n = static_cast<size_t>(e - b);
      uint64_t field = (uint64_t{2} << (e - 1)) - (uint64_t{1} << b);  // bits b to e - 1
      if (n <= 8 && (digits & field) == field) {
        value[f] = Digits_Value(line + b, n);  // plain digits: at most 8, always in range
      } else if (!Convert(line + b, line + e, &value[f])) {
        return RANGE[f];
      }
    }
  }
  int b = __builtin_ctzll(starts);
  size_t n = static_cast<size_t>(__builtin_ctzll(lasts) + 1 - b);
  if (n > CARD_ID_MAX) return PARSE_CARD_TOO_LONG;
  uint64_t first_word;
  std::memcpy(&first_word, line + b, sizeof first_word);
  if (n < 8) first_word &= (uint64_t{1} << (8 * n)) - 1;
  node->tag = value[0];
  node->mode = Low_Byte(value[1]);
  node->code = Low_Byte(value[2]);
  node->fee = value[3];
  std::memcpy(node->card_id, &first_word, sizeof first_word);
  node->card_id[8] = n == 9 ? line[b + 8] : '\0';
  node->card_id[9] = '\0';
  return PARSE_OK;
}

// The masks of some bytes of text, a bit per byte.
struct Byte_Masks {
  uint64_t line_feeds = 0;
  uint64_t delimiters = 0;  // the line feeds among them
  uint64_t zeros = 0;
  uint64_t digits = 0;
};

// Returns the masks of the 16 * chunks bytes at text (chunks <= 4), from 16-byte compares.
inline Byte_Masks Masks_16(const char* text, int chunks) {
  Byte_Masks m;
  for (int i = 0; i < chunks; ++i) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    uint64_t lf = Equal_Mask(chunk, '\n');
    m.line_feeds |= lf << (16 * i);
    m.delimiters |= (Equal_Mask(chunk, ' ') | Equal_Mask(chunk, ',') | Equal_Mask(chunk, '\t') | lf)
                    << (16 * i);
    m.zeros |= Equal_Mask(chunk, '\0') << (16 * i);
    m.digits |= Digit_Mask(chunk) << (16 * i);
  }
  return m;
}

// Parse_First_Line for the first FIRST_LINE_BYTES bytes of text given their masks.
inline __attribute__((always_inline)) bool First_Line_Masked(const char* text, size_t n,
                                                             const Byte_Masks& m,
                                                             History_Node* node, size_t* len,
                                                             Parse_Status* status) {
  if (m.line_feeds == 0) return false;
  auto line_len = static_cast<size_t>(__builtin_ctzll(m.line_feeds));
  if (line_len >= n) return false;
  *len = line_len;
  *status = Parse_Masked_Line(text, line_len, m.delimiters, m.zeros, m.digits, node);
  return true;
}

// Parse_Line for a line of at most VECTOR_LINE bytes followed by LINE_PADDING readable bytes,
// split with 16-byte compares.
Parse_Status Parse_Short_Line(const char* line, size_t len, History_Node* node) {
  Byte_Masks m = Masks_16(line, static_cast<int>((len + 15) / 16));
  return Parse_Masked_Line(line, len, m.delimiters, m.zeros, m.digits, node);
}

// Parse_First_Line with 16-byte compares.
bool First_Line_16(const char* text, size_t n, History_Node* node, size_t* len,
                   Parse_Status* status) {
  static_assert(FIRST_LINE_BYTES == 32, "two 16-byte chunks");
  return First_Line_Masked(text, n, Masks_16(text, 2), node, len, status);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FARE_AVX2_PARSE 1
// Lines up to this length are split with one 32-byte compare where the processor has AVX2.
constexpr size_t AVX2_LINE = 32;

// Returns a bit per byte of chunk, set where the byte equals c.
__attribute__((target("avx2"))) inline uint64_t Equal_Mask_32(__m256i chunk, char c) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(c))));
}

// Returns the masks of the 32 bytes at text, from 32-byte compares.
__attribute__((target("avx2"))) inline Byte_Masks Masks_32(const char* text) {
  __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  Byte_Masks m;
  m.line_feeds = Equal_Mask_32(chunk, '\n');
  m.delimiters = Equal_Mask_32(chunk, ' ') | Equal_Mask_32(chunk, ',') |
                 Equal_Mask_32(chunk, '\t') | m.line_feeds;
  m.zeros = Equal_Mask_32(chunk, '\0');
  __m256i above = _mm256_cmpgt_epi8(chunk, _mm256_set1_epi8('0' - 1));
  __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), chunk);
  m.digits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(above, below)));
  return m;
}

// Parse_Short_Line for a line of at most AVX2_LINE bytes, split with 32-byte compares.
__attribute__((target("avx2"))) Parse_Status Parse_Line_32(const char* line, size_t len,
                                                           History_Node* node) {
  Byte_Masks m = Masks_32(line);
  return Parse_Masked_Line(line, len, m.delimiters, m.zeros, m.digits, node);
}

// Parse_First_Line with 32-byte compares.
__attribute__((target("avx2"))) bool First_Line_32(const char* text, size_t n, History_Node* node,
                                                   size_t* len, Parse_Status* status) {
  static_assert(FIRST_LINE_BYTES == AVX2_LINE, "one 32-byte chunk");
  return First_Line_Masked(text, n, Masks_32(text), node, len, status);
}
#endif

// Returns the widest vector path this build and this processor offer.
Vector_Width Detect_Vector_Width() {
#ifdef FARE_AVX2_PARSE
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VECTOR_AVX2;
#endif
  return VECTOR_SSE2;
}
#else
Vector_Width Detect_Vector_Width() { return VECTOR_NONE; }
#endif

const Vector_Width WIDEST_VECTOR = Detect_Vector_Width();
Vector_Width Vector_Limit = WIDEST_VECTOR;

}  // namespace

// Splits the line into fields byte by byte, as strtok would with LINE_DELIMITERS, then converts
// them.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node) {
  if (std::memchr(line, '\0', len) != nullptr) return PARSE_NUL;
  const char* begin[FIELD_COUNT];
  const char* end[FIELD_COUNT];
  const char* p = line;
  const char* stop = line + len;
  int fields = 0;
  while (fields < FIELD_COUNT) {
    while (p < stop && Is_Delimiter(*p)) ++p;
    if (p == stop) break;
    begin[fields] = p;
    while (p < stop && !Is_Delimiter(*p)) ++p;
    end[fields++] = p;
  }
  if (fields == 0) return PARSE_BLANK;
  if (fields < FIELD_COUNT) return PARSE_FEW_FIELDS;
  return Fill(begin, end, node);
}

Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node) {
#ifdef FARE_AVX2_PARSE
  if (len <= AVX2_LINE && Vector_Limit == VECTOR_AVX2) return Parse_Line_32(line, len, node);
#endif
#ifdef FARE_VECTOR_PARSE
  if (len <= VECTOR_LINE && Vector_Limit != VECTOR_NONE) return Parse_Short_Line(line, len, node);
#endif
  return Parse_Line(line, len, node);
}

bool Parse_First_Line(const char* text, size_t n, History_Node* node, size_t* len,
                      Parse_Status* status) {
#ifdef FARE_AVX2_PARSE
  if (Vector_Limit == VECTOR_AVX2) return First_Line_32(text, n, node, len, status);
#endif
#ifdef FARE_VECTOR_PARSE
  if (Vector_Limit != VECTOR_NONE) return First_Line_16(text, n, node, len, status);
#endif
  return false;
}

Vector_Width Widest_Vector_Width() { return WIDEST_VECTOR; }

Vector_Width Limit_Vector_Width(Vector_Width width) {
  Vector_Width before = Vector_Limit;
  Vector_Limit = width < WIDEST_VECTOR ? width : WIDEST_VECTOR;
  return before;
}

const char* Parse_Reason(Parse_Status status) {
  switch (status) {
    case PARSE_OK:
      return "no error";
    case PARSE_BLANK:
      return "no field";
    case PARSE_FEW_FIELDS:
      return "fewer than 5 fields";
    case PARSE_TAG_RANGE:
      return "tag out of the 32-bit range";
    case PARSE_MODE_RANGE:
      return "mode out of the 32-bit range";
    case PARSE_CODE_RANGE:
      return "code out of the 32-bit range";
    case PARSE_FEE_RANGE:
      return "fee out of the 32-bit range";
    case PARSE_CARD_TOO_LONG:
      return "card id longer than 9 characters";
    case PARSE_NUL:
      return "zero byte inside the line";
  }
  return "unknown";
}

// The powers of ten from 10^0 to 10^19.
struct Powers_Of_Ten {
  unsigned long long value[20];
};
constexpr Powers_Of_Ten POWERS_OF_TEN = [] {
  Powers_Of_Ten powers{};
  unsigned long long power = 1;
  for (unsigned long long& p : powers.value) {
    p = power;
    power *= 10;  // wraps after the last, which is not stored
  }
  return powers;
}();

// Returns the number of decimal digits of magnitude.
inline size_t Digit_Count(unsigned long long magnitude) {
  if (magnitude < 10) return 1;
  // floor(log10) from the bit length (1233 / 4096 is just above log10(2)), then one correction.
  auto bits = static_cast<size_t>(64 - __builtin_clzll(magnitude));
  size_t estimate = bits * 1233 >> 12;
  return estimate + (magnitude >= POWERS_OF_TEN.value[estimate] ? 1 : 0);
}

size_t Format_Decimal(long long value, char* out) {
  if (static_cast<unsigned long long>(value) < 10) {  // mode and code, mostly
    out[0] = static_cast<char>('0' + value);
    return 1;
  }
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Work on the magnitude as unsigned so the most negative value has one too.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  size_t len = value < 0 ? 1 : 0;
  out[0] = '-';
  len += Digit_Count(magnitude);
  // The digits go in from the last, two at a time.
  char* p = out + len;
  while (magnitude >= 100) {
    size_t pair = static_cast<size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, PAIRS + pair, 2);
  }
  if (magnitude >= 10) {
    std::memcpy(p - 2, PAIRS + magnitude * 2, 2);
  } else {
    p[-1] = static_cast<char>('0' + magnitude);
  }
  return len;
}

// Returns the length of node's card id: the place of the first zero byte of its zero-padded array.
inline size_t Card_Length(const History_Node* node) {
  uint64_t word;
  std::memcpy(&word, node->card_id, sizeof word);
  uint64_t zero_bytes = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
  if (zero_bytes != 0) return static_cast<size_t>(__builtin_ctzll(zero_bytes)) / 8;
  return node->card_id[8] == '\0' ? 8 : 9;
}

size_t Format_Line(const History_Node* node, bool space_form, char* out) {
  size_t len = Format_Decimal(node->tag, out);
  out[len++] = ',';
  len += Format_Decimal(node->mode, out + len);
  out[len++] = ',';
  len += Format_Decimal(node->code, out + len);
  out[len++] = ',';
  len += Format_Decimal(node->fee, out + len);
  out[len++] = space_form ? ' ' : ',';
  // The whole id array goes in at once (it fits the room); only the id's own bytes are kept.
  std::memcpy(out + len, node->card_id, sizeof node->card_id);
  len += Card_Length(node);
  out[len++] = '\n';
  return len;
}
