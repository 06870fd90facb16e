// SPDX-License-Identifier: Apache-2.0
// The payment history line's constants and what parsing one can give: the delimiters, the
// capacity, the two written forms, the parse statuses and the forms of the number fields.
#pragma once

#include <cstddef>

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

// Bytes past the end of its line that Parse_Line_Padded may read (their values do not matter).
constexpr size_t LINE_PADDING = 64;
