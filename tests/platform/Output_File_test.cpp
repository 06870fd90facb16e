// SPDX-License-Identifier: Apache-2.0
// Output_File over the real disk in both write modes: the file ends up holding exactly the bytes
// put, whatever it held before, a failed write leaves only what was written before it, a failure
// names the call that failed, and nothing but a regular file is written.
#include "platform/Output_File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/Faulty_Disk.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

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
  Faulty_Disk disk(4, ENOSPC);  // the open, its check, the first write, then the second fails
  Output_File out(4);
  {
    Disk_Swap swap(&disk);
    ASSERT_TRUE(out.Open("out.txt", WRITE_OVER));
    for (const char* piece : {"abc", "def", "ghi"}) out.Put(piece, 3);  // one write per piece
    EXPECT_FALSE(out.Finish(false));
  }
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

TEST(OutputFile, FailureNamesTheCallThatFailed) {
  // Calls: open, check, write, cut (WRITE_OVER only), sync, close.
  struct {
    Write_Mode mode;
    long call;
    const char* what;
  } cases[] = {
      {WRITE_OVER, 2, "cannot be created"}, {WRITE_OVER, 4, "cutting to length failed"},
      {WRITE_OVER, 5, "sync failed"},       {WRITE_OVER, 6, "close failed"},
      {EMPTY_FIRST, 4, "sync failed"},      {EMPTY_FIRST, 5, "close failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.mode == WRITE_OVER ? " WRITE_OVER" : " EMPTY_FIRST"));
    Temp_Dir dir;
    Write_Text("out.txt", "OLD CONTENT THAT IS LONGER\n");
    Faulty_Disk disk(c.call, EIO);
    Output_File out;
    {
      Disk_Swap swap(&disk);
      if (out.Open("out.txt", c.mode)) out.Put("abc", 3);
      EXPECT_FALSE(out.Finish(true));
    }
    ASSERT_GE(disk.Calls().size(), static_cast<size_t>(c.call));
    EXPECT_TRUE(disk.Calls()[c.call - 1].failed);
    EXPECT_EQ(out.Error(), "out.txt: " + std::string(c.what) + ": " + disk.Reason());
  }
}

// A device or FIFO in place of an output is refused at once: a FIFO nobody reads would block the
// run forever, and a device would swallow the result.
TEST(OutputFile, NonRegularFileIsRefusedWithoutWaiting) {
  Temp_Dir dir;
  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  for (const char* path : {"/dev/null", "fifo.txt"}) {
    for (Write_Mode mode : {EMPTY_FIRST, WRITE_OVER}) {
      SCOPED_TRACE(path);
      Output_File out;
      EXPECT_FALSE(out.Open(path, mode));
      EXPECT_FALSE(out.Finish(false));
      EXPECT_EQ(out.Error(), std::string(path) + ": cannot be created: not a regular file");
    }
  }
}

}  // namespace
