// The wait for the terminal's go-ahead, run in-process with a sleep that only counts: the poll
// limit, which flag contents are a go-ahead, and the flag left behind. Also Read_Flag itself.
#include <gtest/gtest.h>

#include <string>

#include "Test_Support.h"
#include "control/Flag_File.h"
#include "control/Initiation_control.h"
#include "platform/Sleep.h"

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
  EXPECT_EQ(Run_StandBy(), "wait\n");
  EXPECT_EQ(Sleep_Calls(), 1);
  EXPECT_EQ(Slept_Ms(), 1000);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

TEST(StandBy, FlagNeverOneEndsTheWaitAfterThePollLimit) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("enable.txt", "0");
  EXPECT_EQ(Run_StandBy(), "wait\n");
  EXPECT_EQ(Sleep_Calls(), 180);
  EXPECT_EQ(Slept_Ms(), 180 * 1000LL);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

struct Flag_Case {
  const char* name;
  const char* content;  // null: no flag file
  bool go_ahead;
};

const Flag_Case FLAG_CASES[] = {
    {"1", "1", true},
    {"1 and line end", "1\n", true},
    {"leading space", " 1", true},
    {"leading zero", "01", true},
    {"plus sign", "+1", true},
    {"white space before, letter after", "\t\n 1x", true},
    {"1 and carriage return line end", "1\r\n", true},
    {"0", "0", false},
    {"2", "2", false},
    {"10", "10", false},
    {"-1", "-1", false},
    {"empty", "", false},
    {"letter", "x", false},
    {"white space only", " \t\r\n", false},
    {"beyond the int range", "99999999999", false},
    {"2^32 + 1", "4294967297", false},
    {"-(2^32 - 1)", "-4294967295", false},
    {"sign only", "+", false},
    {"space after the sign", "- 1", false},
    {"two signs", "+-1", false},
    {"missing file", nullptr, false},
};

TEST(StandBy, FlagContentsDecideTheGoAhead) {
  for (const Flag_Case& c : FLAG_CASES) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Reset_Batch();
    if (c.content != nullptr) Write_Text("enable.txt", c.content);
    EXPECT_EQ(Run_StandBy(), "wait\n");
    EXPECT_EQ(Sleep_Calls(), c.go_ahead ? 1 : POLL_LIMIT);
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
  Sleep_Ms = Terminal_Writes_On_Third_Sleep;
  EXPECT_EQ(Run_StandBy(), "wait\n");
  EXPECT_EQ(sleeps_seen, 3);
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

TEST(ReadFlag, ReadsOneSignedDecimalFromTheStart) {
  struct Case {
    const char* name;
    std::string content;
    bool read;
    int value;  // when read
  };
  const Case cases[] = {
      {"1", "1", true, 1},
      {"1 and line end", "1\n", true, 1},
      {"leading spaces", "   1", true, 1},
      {"leading zero", "01", true, 1},
      {"plus sign", "+1", true, 1},
      {"white space before, letter after", "\t\n 1x", true, 1},
      {"0", "0", true, 0},
      {"10", "10", true, 10},
      {"-1", "-1", true, -1},
      {"INT_MAX", "2147483647", true, 2147483647},
      {"digits then text", "42 is the answer\n1", true, 42},
      {"white space past one read buffer", std::string(5000, ' ') + "1", true, 1},
      {"digits across a read buffer's end", std::string(4095, ' ') + "01", true, 1},
      {"1 then a long tail", "1" + std::string(10000, 'z'), true, 1},
      {"empty", "", false, 0},
      {"letter", "x1", false, 0},
      {"sign only", "-", false, 0},
      {"space after the sign", "- 1", false, 0},
      {"two signs", "+-1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Write_Text("enable.txt", c.content);
    int value = 77;
    ASSERT_EQ(Read_Flag(&value), c.read);
    EXPECT_EQ(value, c.read ? c.value : 77) << "a failed read must leave the value alone";
  }
}

TEST(ReadFlag, ValuesBeyondTheIntRangeAreNotOne) {
  for (const char* content : {"99999999999", "4294967297", "-4294967295", "18446744073709551617",
                              "-2147483649", "2147483648"}) {
    SCOPED_TRACE(content);
    Temp_Dir dir;
    Write_Text("enable.txt", content);
    int value = 1;
    ASSERT_TRUE(Read_Flag(&value));
    EXPECT_NE(value, 1);
    EXPECT_EQ(value < 0, content[0] == '-') << "the sign is kept";
  }
}

TEST(ReadFlag, MissingFileReadsNothing) {
  Temp_Dir dir;
  int value = 77;
  EXPECT_FALSE(Read_Flag(&value));
  EXPECT_EQ(value, 77);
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
