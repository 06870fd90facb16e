// The payment history line: five fields (tag, mode, code, fee, card id) separated by runs of
// LINE_DELIMITERS. Parse_Line fills a record from one line; Format_Line writes one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/History_Node.h"

// The characters that separate fields: space, comma, tab and line feed.
inline constexpr char LINE_DELIMITERS[] = " ,\t\n";
// A line, its line feed included, holds at most LINE_CAPACITY - 1 characters.
constexpr size_t LINE_CAPACITY = 100;
// The two forms in which a record is written; both read back into the same record.
inline constexpr char LINE_FORMAT_COMMA[] = "%d,%d,%d,%d,%s\n";
inline constexpr char LINE_FORMAT_SPACE[] = "%d,%d,%d,%d %s\n";

// The longest text Format_Line writes: four 32-bit numbers, separators, a card id, a line feed.
constexpr size_t FORMATTED_LINE_MAX = 4 * 11 + 4 + CARD_ID_MAX + 1;

enum Parse_Status {
  PARSE_OK,          // the record is filled
  PARSE_BLANK,       // no field at all: no payment on the line
  PARSE_FEW_FIELDS,  // one to four fields
  PARSE_TAG_RANGE,   // a number whose digits leave the 32-bit signed range
  PARSE_MODE_RANGE,
  PARSE_CODE_RANGE,
  PARSE_FEE_RANGE,
  PARSE_CARD_TOO_LONG,  // a card id longer than CARD_ID_MAX: cutting it could merge cards
  PARSE_NUL,            // a zero byte inside the line
};

// What the four number fields (tag, mode, code, fee) of a line that gave a record hold. A plain
// number is one optional sign and then digits only.
enum Number_Form {
  NUMBERS_PLAIN,        // all four are plain numbers
  NUMBERS_OTHER_CHARS,  // one at least holds other characters (1O50; its value is what is read)
  NUMBERS_NO_DIGIT,     // none holds a digit: the line looks like a header row
};

// Fills node's tag, mode, code, fee and card_id from the len characters of line (its line feed
// may be left out). Numbers convert as atoi does within the 32-bit range: leading white space,
// one optional sign, then the digits up to the first other character (85x reads 85, x85 reads 0);
// mode and code keep the low 8 bits. Whatever follows the fifth field is ignored. Returns PARSE_OK,
// or why the line yields no record; node's fields are unspecified then.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node);

// The same, and on PARSE_OK also sets *form to what the number fields hold.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node, Number_Form* form);

// Bytes past the end of its line that Parse_Line_Padded may read (their values do not matter).
constexpr size_t LINE_PADDING = 64;

// The same as Parse_Line, for a line followed by at least LINE_PADDING readable bytes (whatever
// their values): short lines are then split with vector compares where the processor has them,
// and their digits converted eight at a time.
Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node);

// The same, and on PARSE_OK also sets *form as Parse_Line does. A line whose number fields are
// digit runs only is told apart at no cost beyond one store; only the others are looked at.
Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node, Number_Form* form);

// Returns a short English reason for a status other than PARSE_OK.
const char* Parse_Reason(Parse_Status status);

// Writes node as one line, with its line feed, into out (room for FORMATTED_LINE_MAX bytes): the
// bytes LINE_FORMAT_SPACE gives when space_form is true, else those of LINE_FORMAT_COMMA.
// Returns the number of bytes written; the bytes after them in the room may be changed too.
size_t Format_Line(const History_Node* node, bool space_form, char* out);

// Returns the length of node's card id (0 to CARD_ID_MAX): the place of the first zero byte of its
// zero-padded array.
inline size_t Card_Id_Length(const History_Node* node) {
  uint64_t word;
  std::memcpy(&word, node->card_id, sizeof word);
  uint64_t zero_bytes = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
  if (zero_bytes != 0) return static_cast<size_t>(__builtin_ctzll(zero_bytes)) / 8;
  return node->card_id[8] == '\0' ? 8 : 9;
}

// Writes value in signed decimal into out (room for 20 bytes). Returns the number of bytes.
size_t Format_Decimal(long long value, char* out);
