// Splitting and converting one history line, and writing a record back as a line.
#include "records/Parse_Line.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int FIELD_COUNT = 5;

inline bool Is_Delimiter(unsigned char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; }

// White space as atoi skips it.
inline bool Is_Space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Converts [p, end) as atoi would. Returns false when the digits leave the 32-bit signed range.
bool Convert(const char* p, const char* end, int32_t* value) {
  while (p < end && Is_Space(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  constexpr int64_t LIMIT = int64_t{1} << 31;  // |INT32_MIN|
  int64_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > LIMIT) return false;
  }
  if (!negative && magnitude == LIMIT) return false;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

inline int8_t Low_Byte(int32_t value) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu));
}

}  // namespace

Parse_Status Parse_Line(const char* line, size_t len, History_Node* node) {
  if (std::memchr(line, '\0', len) != nullptr) return PARSE_NUL;
  const char* begin[FIELD_COUNT];
  const char* end[FIELD_COUNT];
  const char* p = line;
  const char* stop = line + len;
  int fields = 0;
  while (fields < FIELD_COUNT) {
    while (p < stop && Is_Delimiter(static_cast<unsigned char>(*p))) ++p;
    if (p == stop) break;
    begin[fields] = p;
    while (p < stop && !Is_Delimiter(static_cast<unsigned char>(*p))) ++p;
    end[fields++] = p;
  }
  if (fields == 0) return PARSE_BLANK;
  if (fields < FIELD_COUNT) return PARSE_FEW_FIELDS;

  int32_t mode = 0;
  int32_t code = 0;
  if (!Convert(begin[0], end[0], &node->tag)) return PARSE_TAG_RANGE;
  if (!Convert(begin[1], end[1], &mode)) return PARSE_MODE_RANGE;
  if (!Convert(begin[2], end[2], &code)) return PARSE_CODE_RANGE;
  if (!Convert(begin[3], end[3], &node->fee)) return PARSE_FEE_RANGE;
  size_t card_len = static_cast<size_t>(end[4] - begin[4]);
  if (card_len > CARD_ID_MAX) return PARSE_CARD_TOO_LONG;
  node->mode = Low_Byte(mode);
  node->code = Low_Byte(code);
  std::memset(node->card_id, 0, sizeof node->card_id);
  std::memcpy(node->card_id, begin[4], card_len);
  return PARSE_OK;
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

size_t Format_Decimal(long long value, char* out) {
  char digits[20];
  int n = 0;
  // Work on the magnitude as unsigned so the most negative value has one too.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t len = 0;
  if (value < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  return len;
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
  const void* zero = std::memchr(node->card_id, 0, sizeof node->card_id);
  size_t card_len = static_cast<size_t>(static_cast<const char*>(zero) - node->card_id);
  std::memcpy(out + len, node->card_id, card_len);
  len += card_len;
  out[len++] = '\n';
  return len;
}
