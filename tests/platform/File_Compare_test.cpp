// SPDX-License-Identifier: Apache-2.0
// Compare_File_Lines: the first line that differs, or the line counts when one side is the other's
// first lines; the same inside one read block and across blocks.
#include "platform/File_Compare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Test_Support.h"

namespace {

// Checks a file on disk against an expected string held in memory, and reads files whole. Each
// test works inside its own Temp_Dir and goes through Real_Disk(). The return value tells whether
// the file was read, missing or failed, while the findings come back in a Line_Comparison, which
// the tests inspect only after FILE_DONE.
struct Case {
  const char* name;
  std::string on_disk;
  std::string expected;
  bool same;
  // Counted from 1. With 0 no shared line differs, so the sides are equal or one is the other's
  // first lines, and same tells which.
  long long first_differing_line;
  // A last line without a line feed counts too: the file cut to "3,0,0" still has 3 lines.
  long long lines_found;
  long long lines_expected;
};

const std::string THREE = "1,0,0,250,A\n2,1,0,1050,A\n3,0,0,300,B\n";

TEST(FileCompare, NamesTheFirstDifferingLineOrTheCounts) {
  const Case cases[] = {
      {"same", THREE, THREE, true, 0, 3, 3},
      {"both empty", "", "", true, 0, 0, 0},
      {"last line removed", "1,0,0,250,A\n2,1,0,1050,A\n", THREE, false, 0, 2, 3},
      {"a line added at the end", THREE + "4,0,0,9,C\n", THREE, false, 0, 4, 3},
      {"empty file", "", THREE, false, 0, 0, 3},
      {"middle line removed", "1,0,0,250,A\n3,0,0,300,B\n", THREE, false, 2, 2, 3},
      {"one digit changed", "1,0,0,250,A\n2,1,0,1051,A\n3,0,0,300,B\n", THREE, false, 2, 3, 3},
      {"first byte changed", "7,0,0,250,A\n2,1,0,1050,A\n3,0,0,300,B\n", THREE, false, 1, 3, 3},
      {"cut inside the last line", "1,0,0,250,A\n2,1,0,1050,A\n3,0,0", THREE, false, 3, 3, 3},
      {"last line feed missing", THREE.substr(0, THREE.size() - 1), THREE, false, 3, 3, 3},
      {"carriage returns", "1,0,0,250,A\r\n2,1,0,1050,A\r\n3,0,0,300,B\r\n", THREE, false, 1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Write_Text("t.txt", c.on_disk);
    Line_Comparison got;
    std::string error;
    ASSERT_EQ(Compare_File_Lines(Real_Disk(), "t.txt", c.expected, &got, &error), FILE_DONE)
        << error;
    EXPECT_EQ(got.same, c.same);
    EXPECT_EQ(got.first_differing_line, c.first_differing_line);
    EXPECT_EQ(got.lines_found, c.lines_found);
    EXPECT_EQ(got.lines_expected, c.lines_expected);
  }
}

// Lines of 12 bytes: 200 000 of them span several 1 MiB read blocks.
TEST(FileCompare, DifferenceInALaterBlockHasItsLineNumber) {
  std::string expected;
  for (int i = 0; i < 200000; ++i) expected += "0000000,0,A\n";
  std::string on_disk = expected;
  const long long line = 150001;  // starts at byte 1 800 000, in the second block
  // Index 5 falls among the line's seven zeros, so no line feed moves and both counts stay 200000.
  on_disk[static_cast<size_t>(line - 1) * 12 + 5] = '9';
  Temp_Dir dir;
  Write_Text("t.txt", on_disk);
  Line_Comparison got;
  std::string error;
  ASSERT_EQ(Compare_File_Lines(Real_Disk(), "t.txt", expected, &got, &error), FILE_DONE);
  EXPECT_EQ(got.first_differing_line, line);
  EXPECT_EQ(got.lines_found, 200000);

  // Cuts 36 bytes, exactly three whole lines. As got is reused, the 150001 from the first
  // comparison must be overwritten with 0.
  Write_Text("t.txt", expected.substr(0, expected.size() - 12 * 3));
  ASSERT_EQ(Compare_File_Lines(Real_Disk(), "t.txt", expected, &got, &error), FILE_DONE);
  EXPECT_EQ(got.first_differing_line, 0);
  EXPECT_EQ(got.lines_found, 199997);
  EXPECT_EQ(got.lines_expected, 200000);
}

TEST(FileCompare, MissingAndUnreadableFilesAreToldApart) {
  Temp_Dir dir;
  Line_Comparison got;
  std::string error, text;
  // The expected text is empty, yet a missing file is not taken for an empty one, which would
  // compare as the same.
  EXPECT_EQ(Compare_File_Lines(Real_Disk(), "none.txt", "", &got, &error), FILE_MISSING);
  EXPECT_EQ(Read_Whole_File(Real_Disk(), "none.txt", &text, &error), FILE_MISSING);
  std::filesystem::create_directory("dir.txt");
  EXPECT_EQ(Compare_File_Lines(Real_Disk(), "dir.txt", "", &got, &error), FILE_FAILED);
  // Only the path prefix is checked, since the reason after it comes from the system.
  EXPECT_EQ(error.rfind("dir.txt: ", 0), 0u) << error;
}

TEST(FileCompare, ReadWholeFileStopsAtItsLimit) {
  Temp_Dir dir;
  Write_Text("t.txt", std::string(10000, 'x'));
  std::string text, error;
  ASSERT_EQ(Read_Whole_File(Real_Disk(), "t.txt", &text, &error, 5000), FILE_DONE);
  EXPECT_EQ(text.size(), 5000u);
  // The string still holds 5000 bytes here, so a size of 10000 and not 15000 shows that reading
  // replaces the old content.
  ASSERT_EQ(Read_Whole_File(Real_Disk(), "t.txt", &text, &error), FILE_DONE);
  EXPECT_EQ(text.size(), 10000u);
}

}  // namespace
