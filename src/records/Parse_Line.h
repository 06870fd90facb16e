// SPDX-License-Identifier: Apache-2.0
// The payment history line: five fields (tag, mode, code, fee, card id) separated by runs of
// LINE_DELIMITERS. Parse_Line fills a record from one line; Format_Line writes one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/History_Node.h"
#include "records/Line_Format.h"

// Fills node's tag, mode, code, fee and card_id from the len characters of line (its line feed
// may be left out). Numbers convert as atoi does within the 32-bit range: leading white space,
// one optional sign, then the digits up to the first other character (85x reads 85, x85 reads 0);
// mode and code keep the low 8 bits. Whatever follows the fifth field is ignored. Returns PARSE_OK,
// or why the line yields no record; node's fields are unspecified then.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node);

// The same, and on PARSE_OK also sets *form to what the number fields hold.
Parse_Status Parse_Line(const char* line, size_t len, History_Node* node, Number_Form* form);

// Returns a short English reason for a status other than PARSE_OK.
const char* Parse_Reason(Parse_Status status);

// Writes node as one line, with its line feed, into out (room for FORMATTED_LINE_MAX bytes): the
// bytes LINE_FORMAT_SPACE gives when space_form is true, else those of LINE_FORMAT_COMMA.
// Returns the number of bytes written; the bytes after them in the room may be changed too.
size_t Format_Line(const History_Node* node, bool space_form, char* out);

// Writes value in signed decimal into out (room for 20 bytes). Returns the number of bytes.
size_t Format_Decimal(long long value, char* out);
