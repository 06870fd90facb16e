// Output_File over the real disk in both write modes: the file ends up holding exactly the bytes
// put, whatever it held before, and a failed write leaves only what was written before it.
#include "platform/Output_File.h"

#include <gtest/gtest.h>

#include <string>

#include "Test_Support.h"
#include "support/Faulty_Disk.h"

namespace {

struct Rewrite_Case {
  const char* name;
  const char* old_text;  // null: no file before
  const char* new_text;
};

constexpr Rewrite_Case REWRITE_CASES[] = {
    {"Missing", nullptr, "1,1,0,500,A\n"},
    {"LongerBefore", "1,1,0,500,A\n2,0,0,250,B\n3,0,0,250,C\n", "9,1,0,900,Z\n"},
    {"ShorterBefore", "x\n", "1,1,0,500,A\n2,0,0,250,B\n"},
    {"SameLength", "AAAAAAAAAAAA", "1,1,0,500,A\n"},
    {"NothingPut", "1,1,0,500,A\n", ""},
};

class Output_File_Modes : public testing::TestWithParam<Rewrite_Case> {};

TEST_P(Output_File_Modes, FileHoldsExactlyTheBytesPut) {
  for (Write_Mode mode : {EMPTY_FIRST, WRITE_OVER}) {
    SCOPED_TRACE(mode == EMPTY_FIRST ? "EMPTY_FIRST" : "WRITE_OVER");
    Temp_Dir dir;
    const Rewrite_Case& c = GetParam();
    if (c.old_text != nullptr) Write_Text("out.txt", c.old_text);
    Output_File out(4);  // smaller than the text: it goes out in several writes
    ASSERT_TRUE(out.Open("out.txt", mode));
    out.Put(c.new_text, std::char_traits<char>::length(c.new_text));
    EXPECT_TRUE(out.Finish(false)) << out.Error();
    EXPECT_EQ(Read_Text("out.txt"), c.new_text);
  }
}

INSTANTIATE_TEST_SUITE_P(OldContent, Output_File_Modes, testing::ValuesIn(REWRITE_CASES),
                         [](const testing::TestParamInfo<Rewrite_Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(OutputFileWriteOver, FailedWriteLeavesOnlyTheBytesWrittenBeforeIt) {
  Temp_Dir dir;
  Write_Text("out.txt", "OLD CONTENT THAT IS LONGER THAN ANYTHING WRITTEN\n");
  Faulty_Disk disk(3, ENOSPC);  // the open, the first write, then the second write fails
  The_Disk = &disk;
  Output_File out(4);
  ASSERT_TRUE(out.Open("out.txt", WRITE_OVER));
  for (const char* piece : {"abc", "def", "ghi"}) out.Put(piece, 3);  // one write per piece
  EXPECT_FALSE(out.Finish(false));
  The_Disk = Real_Disk();
  EXPECT_EQ(out.Error(), "out.txt: write failed: " + disk.Reason());
  EXPECT_EQ(Read_Text("out.txt"), "abc");
}

TEST(OutputFileWriteOver, FileLeftUnfinishedHoldsOnlyTheBytesWritten) {
  Temp_Dir dir;
  Write_Text("out.txt", "OLD CONTENT THAT IS LONGER THAN ANYTHING WRITTEN\n");
  {
    Output_File out(4);
    ASSERT_TRUE(out.Open("out.txt", WRITE_OVER));
    for (const char* piece : {"abc", "def", "ghi"}) out.Put(piece, 3);
    // Destroyed without Finish, as when the run ends by an exception: "ghi" is still buffered.
  }
  EXPECT_EQ(Read_Text("out.txt"), "abcdef");
}

TEST(OutputFileWriteOver, DeviceIsWrittenWithoutCutting) {
  Temp_Dir dir;
  Output_File out;
  ASSERT_TRUE(out.Open("/dev/null", WRITE_OVER));
  out.Put("some bytes\n", 11);
  EXPECT_TRUE(out.Finish(false)) << out.Error();
}

}  // namespace
