// SPDX-License-Identifier: Apache-2.0
// The payment history line: Parse_Line on every kind of line, each vector path of
// Parse_Line_Padded against it, Format_Line in both forms, and the round trip from a record to a
// line and back.
#include "records/Parse_Line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "records/Card_Key.h"
#include "records/Parse_Line_Padded.h"
#include "records/Parse_Line_Vector.h"
#include "support/Test_Records.h"

namespace {

using namespace std::string_literals;

// Returns "7" + spaces + ",0,3,850," + "A01\n" padded with spaces before the card id to exactly
// total characters.
std::string Padded_Line(size_t total) {
  std::string head = "7,0,3,850,";
  std::string tail = "A01\n";
  return head + std::string(total - head.size() - tail.size(), ' ') + tail;
}

struct Parse_Case {
  const char* name;
  std::string line;
  Parse_Status status;
  // The record, when the status is PARSE_OK.
  int32_t tag = 0;
  int mode = 0;
  int code = 0;
  int32_t fee = 0;
  std::string card = "";
};

const Parse_Case PARSE_CASES[] = {
    // The plain line and its delimiter variants.
    {"plain with line feed", "7,0,3,850,A01\n", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"plain without line feed", "7,0,3,850,A01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"spaces", "7 0 3 850 A01\n", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"tabs", "7\t0\t3\t850\tA01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"mixture and leading delimiters", " ,\t ,7 ,\t0,, 3\t\t850 , A01\n", PARSE_OK, 7, 0, 3, 850,
     "A01"},
    {"trailing delimiters", "7,0,3,850,A01 ,\t\n", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"doubled comma counts as one", "7,,0,3,850,A01\n", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"extra fields ignored", "7,0,3,850,A01,X9\n", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"many extra fields ignored", "7,0,3,850,A01,X9,12345678901,x y z\n", PARSE_OK, 7, 0, 3, 850,
     "A01"},
    {"carriage return stays in card id", "7,0,3,850,A01\r\n", PARSE_OK, 7, 0, 3, 850, "A01\r"},
    // Conversions as atoi does them.
    {"fee 85x", "7,0,3,85x,A01", PARSE_OK, 7, 0, 3, 85, "A01"},
    {"fee x85", "7,0,3,x85,A01", PARSE_OK, 7, 0, 3, 0, "A01"},
    {"tag 007", "007,0,3,0850,A01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"plus sign", "+7,+0,+3,+850,A01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"negative numbers", "-7,-1,-3,-999,A01", PARSE_OK, -7, -1, -3, -999, "A01"},
    {"two signs read 0", "--7,+-1,3,-+850,A01", PARSE_OK, 0, 0, 3, 0, "A01"},
    {"carriage return before digits skipped", "7,0,3,\r850,A01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"mode letter reads 0", "7,b,3,850,A01", PARSE_OK, 7, 0, 3, 850, "A01"},
    {"line of 99 characters", Padded_Line(99), PARSE_OK, 7, 0, 3, 850, "A01"},
    // The 32-bit limits.
    {"tag of 8 digits", "12345678,0,3,850,A01", PARSE_OK, 12345678, 0, 3, 850, "A01"},
    {"tag of 9 digits", "123456789,10,3,850,A01", PARSE_OK, 123456789, 10, 3, 850, "A01"},
    {"tag INT32_MAX", "2147483647,0,3,850,A01", PARSE_OK, INT32_MAX, 0, 3, 850, "A01"},
    {"tag INT32_MIN", "-2147483648,0,3,850,A01", PARSE_OK, INT32_MIN, 0, 3, 850, "A01"},
    {"tag INT32_MAX + 1", "2147483648,0,3,850,A01", PARSE_TAG_RANGE},
    {"tag INT32_MIN - 1", "-2147483649,0,3,850,A01", PARSE_TAG_RANGE},
    {"tag with 20 digits", "99999999999999999999,0,3,850,A01", PARSE_TAG_RANGE},
    {"tag with leading zeros", "000000000000002147483647,0,3,850,A01", PARSE_OK, INT32_MAX, 0, 3,
     850, "A01"},
    {"fee INT32_MAX", "7,0,3,2147483647,A01", PARSE_OK, 7, 0, 3, INT32_MAX, "A01"},
    {"fee INT32_MIN", "7,0,3,-2147483648,A01", PARSE_OK, 7, 0, 3, INT32_MIN, "A01"},
    {"fee INT32_MAX + 1", "7,0,3,2147483648,A01", PARSE_FEE_RANGE},
    {"fee INT32_MIN - 1", "7,0,3,-2147483649,A01", PARSE_FEE_RANGE},
    {"mode beyond 32 bits", "7,4294967297,3,850,A01", PARSE_MODE_RANGE},
    {"code beyond 32 bits", "7,0,4294967297,850,A01", PARSE_CODE_RANGE},
    // Mode and code keep their low 8 bits, as a signed byte.
    {"mode 257 keeps 1", "7,257,3,850,A01", PARSE_OK, 7, 1, 3, 850, "A01"},
    {"mode 255 reads -1", "7,255,3,850,A01", PARSE_OK, 7, -1, 3, 850, "A01"},
    {"mode 128 reads -128", "7,128,3,850,A01", PARSE_OK, 7, -128, 3, 850, "A01"},
    {"mode -129 reads 127", "7,-129,3,850,A01", PARSE_OK, 7, 127, 3, 850, "A01"},
    {"code 511 reads -1", "7,0,511,850,A01", PARSE_OK, 7, 0, -1, 850, "A01"},
    // The card id's limit.
    {"card id of 9 characters", "7,0,3,850,ABCDEFGHI", PARSE_OK, 7, 0, 3, 850, "ABCDEFGHI"},
    {"card id of 10 characters", "7,0,3,850,ABCDEFGHIJ", PARSE_CARD_TOO_LONG},
    {"card id of 9 characters and a carriage return", "7,0,3,850,ABCDEFGHI\r\n",
     PARSE_CARD_TOO_LONG},
    // Lines that yield no record.
    {"zero byte in card id", "7,0,3,850,A\0B\n"s, PARSE_NUL},
    {"zero byte after the fifth field", "7,0,3,850,A01,\0\n"s, PARSE_NUL},
    {"four fields", "7,,3,850,A01\n", PARSE_FEW_FIELDS},
    {"one field", "7\n", PARSE_FEW_FIELDS},
    {"carriage return only", "\r\n", PARSE_FEW_FIELDS},
    {"empty", "", PARSE_BLANK},
    {"line feed only", "\n", PARSE_BLANK},
    {"spaces only", "    ", PARSE_BLANK},
    {"delimiters only", " ,\t,, \t\n", PARSE_BLANK},
};

// The parsers that must agree: Parse_Line, and the padded form on each vector path this processor
// has, given a line followed by LINE_PADDING bytes of digits and commas that must not be read as
// part of it. Parser 0 is Parse_Line; parser 1 + w is the padded form limited to width w.
Parse_Status Parse_With(int parser, const std::string& line, History_Node* node,
                        Number_Form* form) {
  if (parser == 0) return Parse_Line(line.data(), line.size(), node, form);
  std::string padded = line + std::string(LINE_PADDING, '5');
  for (size_t i = line.size() + 1; i < padded.size(); i += 3) padded[i] = ',';
  Vector_Width before = Limit_Vector_Width(static_cast<Vector_Width>(parser - 1));
  Parse_Status status = Parse_Line_Padded(padded.data(), line.size(), node, form);
  Limit_Vector_Width(before);
  return status;
}

Parse_Status Parse_With(int parser, const std::string& line, History_Node* node) {
  Number_Form form;
  return Parse_With(parser, line, node, &form);
}

const char* const PARSERS[] = {"Parse_Line", "Parse_Line_Padded without vectors",
                               "Parse_Line_Padded with SSE2", "Parse_Line_Padded with AVX2"};

struct Form_Case {
  const char* line;
  Number_Form form;
};

// What the number fields hold, on short lines (the vector paths) and on long ones (the plain
// parse behind the padded form).
const Form_Case FORM_CASES[] = {
    {"7,0,3,850,A01", NUMBERS_PLAIN},
    {"+7,-0,03,-850,A01", NUMBERS_PLAIN},
    {"7,0,3,850,A01\r", NUMBERS_PLAIN},  // the card id is not a number field
    {"7,0,3,850,1O50", NUMBERS_PLAIN},
    {"7,0,3,1O50,A01", NUMBERS_OTHER_CHARS},
    {"7,0,3,85x,A01", NUMBERS_OTHER_CHARS},
    {"7,0,3,x85,A01", NUMBERS_OTHER_CHARS},
    {"\r7,0,3,850,A01", NUMBERS_OTHER_CHARS},
    {"7,0,3,850\r,A01", NUMBERS_OTHER_CHARS},
    {"7,0,+,850,A01", NUMBERS_OTHER_CHARS},
    {"7,0,3,8-50,A01", NUMBERS_OTHER_CHARS},
    {"\xEF\xBB\xBF"
     "7,0,3,850,A01",
     NUMBERS_OTHER_CHARS},
    {"tag,mode,code,fee,card", NUMBERS_NO_DIGIT},
    {"-,+,x,O,A01", NUMBERS_NO_DIGIT},
    {"tag,mode,code,fee,7", NUMBERS_NO_DIGIT},
    {"tag,mode,code,f1,card", NUMBERS_OTHER_CHARS},
};

TEST(ParseLine, NumberFormOnEveryPath) {
  for (int parser = 0; parser <= 1 + Widest_Vector_Width(); ++parser) {
    for (const Form_Case& c : FORM_CASES) {
      for (size_t lead : {size_t{0}, size_t{70}}) {  // 70 leading spaces: past the vector paths
        const std::string line = std::string(lead, ' ') + c.line;
        SCOPED_TRACE(std::string(PARSERS[parser]) + ": \"" + line + "\"");
        History_Node node{};
        // Starts as another form than the expected one, so the parse must set it.
        Number_Form form = c.form == NUMBERS_PLAIN ? NUMBERS_OTHER_CHARS : NUMBERS_PLAIN;
        ASSERT_EQ(Parse_With(parser, line, &node, &form), PARSE_OK);
        EXPECT_EQ(form, c.form);
      }
    }
  }
}

TEST(ParseLine, EdgeCases) {
  for (int parser = 0; parser <= 1 + Widest_Vector_Width(); ++parser) {
    for (const Parse_Case& c : PARSE_CASES) {
      SCOPED_TRACE(std::string(PARSERS[parser]) + ": " + c.name);
      History_Node node{};
      ASSERT_EQ(Parse_With(parser, c.line, &node), c.status);
      if (c.status != PARSE_OK) continue;
      EXPECT_EQ(node.tag, c.tag);
      EXPECT_EQ(node.mode, c.mode);
      EXPECT_EQ(node.code, c.code);
      EXPECT_EQ(Fee_Of(&node), c.fee);
      EXPECT_EQ(Card_Id_String(&node), c.card);
      // Equal ids give equal keys, however the line was parsed.
      EXPECT_EQ(node.card_id.key, Card_Key_Of_Text(c.card.data(), c.card.size()));
    }
  }
}

// Returns the record's fields as "tag,mode,code,fee,card".
std::string Record_Text(const History_Node& node) {
  return std::to_string(node.tag) + "," + std::to_string(node.mode) + "," +
         std::to_string(node.code) + "," + std::to_string(Fee_Of(&node)) + "," +
         Card_Id_String(&node);
}

// A line as the reader hands it over: followed by its line feed, the next line and more lines to
// the end of the padding. Every vector path parses it as Parse_Line does, whether or not the
// length given counts the line feed.
TEST(ParseLine, PaddedLineFollowedByTheNextLines) {
  for (int width = VECTOR_NONE; width <= Widest_Vector_Width(); ++width) {
    Vector_Width before = Limit_Vector_Width(static_cast<Vector_Width>(width));
    for (const Parse_Case& c : PARSE_CASES) {
      std::string text = c.line + "\n";
      while (text.size() < c.line.size() + 1 + LINE_PADDING) text += "8,1,4,900,B02\n";
      for (size_t len : {c.line.size(), c.line.size() + 1}) {
        SCOPED_TRACE("width " + std::to_string(width) + ": " + c.name + ", length " +
                     std::to_string(len));
        History_Node node{};
        History_Node expected{};
        Parse_Status status = Parse_Line_Padded(text.data(), len, &node);
        ASSERT_EQ(status, Parse_Line(text.data(), len, &expected));
        if (status == PARSE_OK) {
          EXPECT_EQ(Record_Text(node), Record_Text(expected));
          EXPECT_EQ(node.card_id.key, expected.card_id.key);
        }
      }
    }
    Limit_Vector_Width(before);
  }
}

TEST(ParseLine, ReadsOnlyTheGivenLength) {
  // Two lines in one buffer: the length given stops at the first one's line feed.
  std::string text = "7,0,3,850,A01\n8,1,4,900,B02\n";
  History_Node node{};
  ASSERT_EQ(Parse_Line(text.data(), 14, &node), PARSE_OK);
  EXPECT_EQ(node.tag, 7);
  EXPECT_EQ(Card_Id_String(&node), "A01");
  // Four fields within the length are four fields, whatever follows in memory.
  ASSERT_EQ(Parse_Line(text.data(), 10, &node), PARSE_FEW_FIELDS);
}

TEST(ParseLine, ReasonsAreDistinctAndNamed) {
  const Parse_Status failures[] = {PARSE_BLANK,         PARSE_FEW_FIELDS, PARSE_TAG_RANGE,
                                   PARSE_MODE_RANGE,    PARSE_CODE_RANGE, PARSE_FEE_RANGE,
                                   PARSE_CARD_TOO_LONG, PARSE_NUL};
  for (size_t i = 0; i < std::size(failures); ++i) {
    std::string reason = Parse_Reason(failures[i]);
    EXPECT_FALSE(reason.empty());
    for (size_t j = 0; j < i; ++j) EXPECT_NE(reason, Parse_Reason(failures[j]));
  }
}

struct Format_Case {
  const char* name;
  int32_t tag;
  int8_t mode;
  int8_t code;
  int32_t fee;
  const char* card;
  const char* comma;
  const char* space;
};

const Format_Case FORMAT_CASES[] = {
    {"plain", 7, 0, 3, 850, "A01", "7,0,3,850,A01\n", "7,0,3,850 A01\n"},
    {"zeros", 0, 0, 0, 0, "Z", "0,0,0,0,Z\n", "0,0,0,0 Z\n"},
    {"negatives", -5, -1, -128, -999, "X", "-5,-1,-128,-999,X\n", "-5,-1,-128,-999 X\n"},
    {"INT32_MIN", INT32_MIN, 127, -1, INT32_MIN, "ABCDEFGHI",
     "-2147483648,127,-1,-2147483648,ABCDEFGHI\n", "-2147483648,127,-1,-2147483648 ABCDEFGHI\n"},
    {"INT32_MAX", INT32_MAX, 1, 9, INT32_MAX, "M", "2147483647,1,9,2147483647,M\n",
     "2147483647,1,9,2147483647 M\n"},
    {"carriage return in card id", 7, 0, 3, 850, "A01\r", "7,0,3,850,A01\r\n", "7,0,3,850 A01\r\n"},
};

// Returns a record with the case's fields, card id zero-padded.
History_Node Record_Of(const Format_Case& c) {
  History_Node node{};
  node.tag = c.tag;
  node.mode = c.mode;
  node.code = c.code;
  Set_Fee(&node, c.fee);
  Set_Card_Id(&node, c.card, std::strlen(c.card));
  return node;
}

TEST(ParseLine, FormatLineWritesBothForms) {
  for (const Format_Case& c : FORMAT_CASES) {
    SCOPED_TRACE(c.name);
    History_Node node = Record_Of(c);
    char out[FORMATTED_LINE_MAX];
    EXPECT_EQ(std::string(out, Format_Line(&node, false, out)), c.comma);
    EXPECT_EQ(std::string(out, Format_Line(&node, true, out)), c.space);
  }
}

TEST(ParseLine, FormattedLinesReadBackIntoTheSameRecord) {
  for (const Format_Case& c : FORMAT_CASES) {
    for (bool space_form : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (space_form ? " (space form)" : " (comma form)"));
      History_Node node = Record_Of(c);
      char out[FORMATTED_LINE_MAX];
      size_t len = Format_Line(&node, space_form, out);
      ASSERT_LE(len, LINE_CAPACITY - 1);
      History_Node back{};
      ASSERT_EQ(Parse_Line(out, len, &back), PARSE_OK);
      EXPECT_EQ(back.tag, node.tag);
      EXPECT_EQ(back.mode, node.mode);
      EXPECT_EQ(back.code, node.code);
      EXPECT_EQ(Fee_Of(&back), Fee_Of(&node));
      EXPECT_EQ(back.card_id.key, node.card_id.key);
    }
  }
}

TEST(ParseLine, ReadLineIsWrittenBackInPlainDecimal) {
  const char* lines[][2] = {
      {"007,0,3,0850,A01", "7,0,3,850,A01\n"},
      {"  +7\t000,3,,850x,A01,rest", "7,0,3,850,A01\n"},
      {"7,255,257,-0,A01\r", "7,-1,1,0,A01\r\n"},
  };
  for (const auto& [read, written] : lines) {
    SCOPED_TRACE(read);
    std::string line = read;
    History_Node node{};
    ASSERT_EQ(Parse_Line(line.data(), line.size(), &node), PARSE_OK);
    char out[FORMATTED_LINE_MAX];
    std::string text(out, Format_Line(&node, false, out));
    EXPECT_EQ(text, written);
    History_Node back{};
    ASSERT_EQ(Parse_Line(text.data(), text.size(), &back), PARSE_OK);
    EXPECT_EQ(std::string(out, Format_Line(&back, false, out)), text);
  }
}

TEST(ParseLine, FormatDecimalCoversTheWhole64BitRange) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0"},
      {-1, "-1"},
      {2147483648LL, "2147483648"},
      {LLONG_MAX, "9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) {
    char out[20];
    EXPECT_EQ(std::string(out, Format_Decimal(value, out)), text);
  }
  // Either side of every change in the number of digits, both signs.
  for (long long power = 10; power <= 1000000000000000000LL; power *= 10) {
    for (long long value : {power - 1, power, power + 1, -(power - 1), -power, -(power + 1)}) {
      char out[20];
      EXPECT_EQ(std::string(out, Format_Decimal(value, out)), std::to_string(value));
    }
    if (power > LLONG_MAX / 10) break;
  }
}

}  // namespace
