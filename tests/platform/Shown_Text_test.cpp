// SPDX-License-Identifier: Apache-2.0
// How names and texts are shown in the reports: plain UTF-8 kept, every other byte as \xHH, and
// the fixed-buffer form cut only between characters and escapes.
#include "platform/Shown_Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Shown, KeepsPlainUtf8AndWritesEveryOtherByteAsHex) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"ascii", "/var/lib/fare-settle", "/var/lib/fare-settle"},
      {"empty", "", ""},
      {"hangul", "/srv/\xEC\xA0\x95\xEC\x82\xB0", "/srv/\xEC\xA0\x95\xEC\x82\xB0"},
      {"four bytes", "\xF0\x9F\x9A\x8C", "\xF0\x9F\x9A\x8C"},
      {"backslash kept", "C:\\batch", "C:\\batch"},
      {"stray byte", "day\xFF", "day\\xFF"},
      {"line feed", "a\nb", "a\\x0Ab"},
      {"carriage return and tab", "\r\t", "\\x0D\\x09"},
      {"zero byte", std::string("a\0b", 3), "a\\x00b"},
      {"delete", "\x7F", "\\x7F"},
      {"C1 control U+0085", "\xC2\x85", "\\xC2\\x85"},
      {"latin small e acute", "\xC3\xA9", "\xC3\xA9"},
      {"lone continuation", "\x80", "\\x80"},
      {"cut sequence at the end", "ab\xEC\xA0", "ab\\xEC\\xA0"},
      {"cut sequence then ascii", "\xEC\xA0x", "\\xEC\\xA0x"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"F5 lead byte", "\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
      {"escape text already shown", "\\xFF", "\\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.in), c.out) << c.what;
    EXPECT_EQ(Shown(c.out), c.out) << c.what << ": shown twice";
  }
}

TEST(AddShown, CutsOnlyBetweenCharactersAndEscapes) {
  struct Case {
    std::string in;
    size_t limit;
    std::string out;
    bool whole;
  };
  const Case cases[] = {
      {"abc", 10, "abc", true},
      {"abc", 2, "ab", false},
      {"a\xEC\xA0\x95", 3, "a", false},  // a Hangul syllable is never split
      {"a\xEC\xA0\x95", 4, "a\xEC\xA0\x95", true},
      {"a\xFF", 4, "a", false},  // nor an escape
      {"a\xFF", 5, "a\\xFF", true},
      {"", 0, "", true},
  };
  for (const Case& c : cases) {
    char buffer[32];
    Fixed_Text text{buffer, sizeof buffer};
    EXPECT_EQ(Add_Shown(&text, c.in.data(), c.in.size(), c.limit), c.whole) << c.in;
    EXPECT_EQ(std::string(buffer, text.used), c.out) << c.in;
  }
  // The buffer's own room is a limit too.
  char small[3];
  Fixed_Text text{small, sizeof small};
  EXPECT_FALSE(Add_Shown(&text, "ab\xC3\xA9", 4, 100));
  EXPECT_EQ(std::string(small, text.used), "ab");
}

TEST(ShownCut, EndsBetweenCharactersAndNeverInsideAnEscape) {
  struct Case {
    std::string shown;
    size_t limit, cut;
  };
  const Case cases[] = {
      {"abcdef", 4, 4},
      {"abc", 10, 3},
      {"ab\\xFFcd", 4, 2},  // \xFF is not split
      {"ab\\xFFcd", 6, 6},
      {"a\xEC\xA0\x95"
       "b",
       3, 1},  // nor a Hangul syllable
      {"a\xEC\xA0\x95"
       "b",
       4, 4},
      {"\\q", 1, 1},  // a backslash of the name is a character of its own
      {"", 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown_Cut(c.shown.data(), c.shown.size(), c.limit), c.cut) << c.shown;
  }
}

}  // namespace
