// SPDX-License-Identifier: Apache-2.0
// Fuzzes Parse_Line with arbitrary bytes. Checks: no crash or undefined behaviour; the same
// result (record and number form) from Parse_Line_Padded on every vector path, whatever bytes
// follow the line and for the line up to its first line feed with the rest after it, as the line
// reader gives it; a blank result exactly for delimiters only; a parsed card id of 1 to 9 bytes
// with no delimiter or zero byte and zero padding after it; the same result with a line feed
// added; and a record written by Format_Line reads back as the same record, with plain numbers,
// and the same line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/Card_Key.h"
#include "records/Parse_Line.h"
#include "records/Parse_Line_Padded.h"
#include "records/Parse_Line_Vector.h"
#include "support/Test_Records.h"

namespace {

bool Is_Delimiter(char c) { return std::memchr(LINE_DELIMITERS, c, sizeof LINE_DELIMITERS - 1); }

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same_Record(const History_Node& a, const History_Node& b) {
  return a.tag == b.tag && a.mode == b.mode && a.code == b.code && Fee_Of(&a) == Fee_Of(&b) &&
         a.card_id.key == b.card_id.key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so reading one byte too far is caught.
  std::vector<char> line(data, data + size);
  if (size == 0) line.reserve(1);  // a valid pointer even for the empty line
  History_Node node;
  std::memset(&node, 0x5A, sizeof node);
  Number_Form form = NUMBERS_PLAIN;
  Parse_Status status = Parse_Line(line.data(), size, &node, &form);

  // The padded form agrees with it on every vector path, whatever bytes follow the line.
  for (int width = VECTOR_NONE; width <= Widest_Vector_Width(); ++width) {
    Vector_Width before = Limit_Vector_Width(static_cast<Vector_Width>(width));
    for (int flip = 0; flip < 2; ++flip) {
      std::vector<char> padded(line);
      for (size_t i = 0; i < LINE_PADDING; ++i) {
        padded.push_back(size == 0 ? '7'
                                   : static_cast<char>(data[i % size] ^ (flip == 0 ? 0 : 0xFF)));
      }
      History_Node other;
      std::memset(&other, 0x3C, sizeof other);
      Number_Form other_form = NUMBERS_PLAIN;
      Check(Parse_Line_Padded(padded.data(), size, &other, &other_form) == status);
      if (status == PARSE_OK) Check(Same_Record(node, other) && other_form == form);
    }
    // As the line reader hands lines over: the bytes before the first line feed, followed by
    // that line feed and the rest of the input, parse as Parse_Line parses them.
    std::vector<char> text(line);
    text.push_back('\n');
    size_t line_feed =
        static_cast<size_t>(std::find(text.begin(), text.end(), '\n') - text.begin());
    text.insert(text.end(), LINE_PADDING, '\n');
    History_Node first;
    History_Node expected;
    Number_Form first_form = NUMBERS_PLAIN;
    Number_Form expected_form = NUMBERS_PLAIN;
    Parse_Status first_status = Parse_Line_Padded(text.data(), line_feed, &first, &first_form);
    Check(first_status == Parse_Line(line.data(), line_feed, &expected, &expected_form));
    if (first_status == PARSE_OK) {
      Check(Same_Record(first, expected) && first_form == expected_form);
    }
    Limit_Vector_Width(before);
  }

  bool only_delimiters = true;
  for (char c : line) only_delimiters = only_delimiters && Is_Delimiter(c);
  Check((status == PARSE_BLANK) == only_delimiters);
  Check(Parse_Reason(status) != nullptr);

  // A line feed at the end changes nothing.
  std::vector<char> with_lf(line);
  with_lf.push_back('\n');
  History_Node node_lf;
  std::memset(&node_lf, 0x5A, sizeof node_lf);
  Check(Parse_Line(with_lf.data(), with_lf.size(), &node_lf) == status);
  if (status != PARSE_OK) return 0;
  Check(Same_Record(node, node_lf));

  // The card id reads back as a field of the line, and its text gives its key again.
  std::string card = Card_Id_String(&node);
  Check(!card.empty() && card.size() <= static_cast<size_t>(CARD_ID_MAX));
  for (char c : card) Check(!Is_Delimiter(c) && c != '\0');
  Check(std::search(line.begin(), line.end(), card.begin(), card.end()) != line.end());
  Check(Card_Key_Of_Text(card.data(), card.size()) == node.card_id.key);

  for (bool space_form : {false, true}) {
    char text[FORMATTED_LINE_MAX];
    size_t len = Format_Line(&node, space_form, text);
    Check(len <= FORMATTED_LINE_MAX && text[len - 1] == '\n');
    Check(len < LINE_CAPACITY);  // a written line always fits the line capacity
    History_Node again;
    std::memset(&again, 0xA5, sizeof again);
    Number_Form again_form = NUMBERS_OTHER_CHARS;
    Check(Parse_Line(text, len, &again, &again_form) == PARSE_OK);
    Check(Same_Record(node, again));
    Check(again_form == NUMBERS_PLAIN);  // numbers are written as a sign and digits only
    char text_again[FORMATTED_LINE_MAX];
    Check(Format_Line(&again, space_form, text_again) == len);
    Check(std::memcmp(text, text_again, len) == 0);
  }
  return 0;
}
