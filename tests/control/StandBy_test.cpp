// SPDX-License-Identifier: Apache-2.0
// The wait for the terminal's go-ahead, run in-process with a sleep that only counts: the poll
// limit, which flag contents are a go-ahead, and the flag left behind. Also Read_Flag itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "control/Flag_File.h"
#include "control/Initiation_control.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

// Runs StandBy with its console output captured; returns that output.
std::string Run_StandBy() {
  testing::internal::CaptureStdout();
  StandBy();
  return testing::internal::GetCapturedStdout();
}

TEST(StandBy, FlagHoldingOneEndsTheWaitAtTheFirstPoll) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("enable.txt", "1\n\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run_StandBy(), "wait\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a run that need not wait says nothing";
  EXPECT_EQ(Sleep_Calls(), 1);
  EXPECT_EQ(Slept_Ms(), 1000);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

TEST(StandBy, FlagNeverOneEndsTheWaitAfterThePollLimit) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("enable.txt", "0");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run_StandBy(), "wait\n");
  // stdout stays "wait" alone; stderr says where the run waits, and that it settles without it.
  const std::string flag = dir.Path() + "/enable.txt";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fare-settle: waiting up to 180 s for the go-ahead in " + flag +
                "\nfare-settle: no go-ahead in " + flag +
                " after 180 polls; settling the batch anyway\n");
  EXPECT_EQ(Sleep_Calls(), 180);
  EXPECT_EQ(Slept_Ms(), 180 * 1000LL);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

// What Read_Flag makes of a flag's content.
enum Flag_Read {
  NOTHING,  // no number at the start: false, the value left alone
  VALUE,    // the number in value
  BEYOND,   // a number beyond the int range: read, but not 1, and with the sign of the text
};

struct Flag_Case {
  const char* name;
  std::optional<std::string> content;  // none: no flag file
  Flag_Read read;
  int value;  // when read is VALUE
};

// The one table of flag contents for both the wait and Read_Flag: a content is a go-ahead exactly
// when it reads as the value 1.
const Flag_Case FLAG_CASES[] = {
    {"1", "1", VALUE, 1},
    {"1 and line end", "1\n", VALUE, 1},
    {"1 and carriage return line end", "1\r\n", VALUE, 1},
    {"leading space", " 1", VALUE, 1},
    {"leading spaces", "   1", VALUE, 1},
    {"leading zero", "01", VALUE, 1},
    {"plus sign", "+1", VALUE, 1},
    {"white space before, letter after", "\t\n 1x", VALUE, 1},
    {"white space past one read buffer", std::string(5000, ' ') + "1", VALUE, 1},
    {"digits across a read buffer's end", std::string(4095, ' ') + "01", VALUE, 1},
    {"1 then a long tail", std::string("1").append(10000, 'z'), VALUE, 1},
    {"0", "0", VALUE, 0},
    {"2", "2", VALUE, 2},
    {"10", "10", VALUE, 10},
    {"-1", "-1", VALUE, -1},
    {"INT_MAX", "2147483647", VALUE, 2147483647},
    {"digits then text", "42 is the answer\n1", VALUE, 42},
    {"beyond the int range", "99999999999", BEYOND, 0},
    {"2^32 + 1", "4294967297", BEYOND, 0},
    {"-(2^32 - 1)", "-4294967295", BEYOND, 0},
    {"2^64 + 1", "18446744073709551617", BEYOND, 0},
    {"INT_MIN - 1", "-2147483649", BEYOND, 0},
    {"INT_MAX + 1", "2147483648", BEYOND, 0},
    {"empty", "", NOTHING, 0},
    {"letter", "x", NOTHING, 0},
    {"letter before 1", "x1", NOTHING, 0},
    {"white space only", " \t\r\n", NOTHING, 0},
    {"plus sign only", "+", NOTHING, 0},
    {"minus sign only", "-", NOTHING, 0},
    {"space after the sign", "- 1", NOTHING, 0},
    {"two signs", "+-1", NOTHING, 0},
    {"missing file", std::nullopt, NOTHING, 0},
};

// Puts the case's flag file in the working directory, or none.
void Write_Flag_Of(const Flag_Case& c) {
  if (c.content.has_value()) Write_Text("enable.txt", *c.content);
}

TEST(StandBy, FlagContentsDecideTheGoAhead) {
  for (const Flag_Case& c : FLAG_CASES) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Reset_Batch();
    Write_Flag_Of(c);
    const bool go_ahead = c.read == VALUE && c.value == 1;
    EXPECT_EQ(Run_StandBy(), "wait\n");
    EXPECT_EQ(Sleep_Calls(), go_ahead ? 1 : POLL_LIMIT);
    EXPECT_EQ(Read_Text("enable.txt"), "1");
  }
}

// A sleep that writes the go-ahead into the flag during the third pause, as the terminal would.
int sleeps_seen = 0;
void Terminal_Writes_On_Third_Sleep(int) {
  if (++sleeps_seen == 3) Write_Text("enable.txt", "1");
}

TEST(StandBy, GoAheadWrittenDuringTheWaitIsSeenAtTheNextPoll) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("enable.txt", "0");
  sleeps_seen = 0;
  Sleep_Swap terminal(Terminal_Writes_On_Third_Sleep);
  EXPECT_EQ(Run_StandBy(), "wait\n");
  EXPECT_EQ(sleeps_seen, 3);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

TEST(ReadFlag, ReadsOneSignedDecimalFromTheStart) {
  for (const Flag_Case& c : FLAG_CASES) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Write_Flag_Of(c);
    int value = 77;
    ASSERT_EQ(Read_Flag(&value), c.read != NOTHING);
    if (c.read == NOTHING) {
      EXPECT_EQ(value, 77) << "a failed read must leave the value alone";
    } else if (c.read == VALUE) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_NE(value, 1);
      EXPECT_EQ(value < 0, (*c.content)[0] == '-') << "the sign is kept";
    }
  }
}

TEST(WriteFlag, ReplacesTheWholeFileWithOneCharacter) {
  Temp_Dir dir;
  Write_Text("enable.txt", "1\n and a longer earlier content\n");
  std::string error;
  ASSERT_TRUE(Write_Flag('0', &error)) << error;
  EXPECT_EQ(Read_Text("enable.txt"), "0");
  ASSERT_TRUE(Write_Flag('1', &error)) << error;
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

}  // namespace
