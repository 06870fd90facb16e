// SPDX-License-Identifier: Apache-2.0
// Splitting and converting one history line (the plain parse, which the vector paths must match),
// and writing a record back as a line.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Parse_Line.h"

#include <cstdint>
#include <cstring>

#include "records/Parse_Line_Fields.h"

namespace {

// Fills node from the five fields [begin[f], end[f]) and *form from the first four. Returns the
// status.
Parse_Status Fill(const char* const* begin, const char* const* end, History_Node* node,
                  Number_Form* form) {
  int32_t value[NUMBER_FIELDS];
  for (int f = 0; f < NUMBER_FIELDS; ++f) {
    if (!Convert(begin[f], end[f], &value[f])) return NUMBER_RANGE[f];
  }
  auto card_len = static_cast<size_t>(end[4] - begin[4]);
  if (card_len > CARD_ID_MAX) return PARSE_CARD_TOO_LONG;
  uint64_t card_word = 0;
  std::memcpy(&card_word, begin[4], card_len < 8 ? card_len : 8);
  Store_Record(node, value, card_word, card_len == 9 ? begin[4][8] : '\0');
  *form = Numbers_Form(begin, end);
  return PARSE_OK;
}

}  // namespace

// Splits the line into fields byte by byte, as strtok would with LINE_DELIMITERS, then converts
// them.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node, Number_Form* form) {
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
  return Fill(begin, end, node, form);
}

Parse_Status Parse_Line(const char* line, size_t len, History_Node* node) {
  Number_Form form;
  return Parse_Line(line, len, node, &form);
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

size_t Format_Line(const History_Node* node, bool space_form, char* out) {
  size_t len = Format_Decimal(node->tag, out);
  out[len++] = ',';
  len += Format_Decimal(node->mode, out + len);
  out[len++] = ',';
  len += Format_Decimal(node->code, out + len);
  out[len++] = ',';
  len += Format_Decimal(Fee_Of(node), out + len);
  out[len++] = space_form ? ' ' : ',';
  // The id is written as nine bytes at once (they fit the room); only its own bytes are kept.
  len += Card_Id_Text(node, out + len);
  out[len++] = '\n';
  return len;
}
