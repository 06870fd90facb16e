// SPDX-License-Identifier: Apache-2.0
// Every call that writes or cuts a file refuses one with another name (a hard link) and leaves the
// bytes alone; with that name gone, the same call writes the file. The look before the wait
// (Check_No_Link) and the run lock refuse it as well.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Disk.h"
#include "platform/Open_No_Follow.h"
#include "platform/Output_File.h"
#include "platform/Run_Lock.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr char OTHER_BYTES[] = "the other name's own bytes\n";

struct Write_Call {
  const char* name;
  // Writes "new\n" into (or empties) out.txt; returns 0 or the error number.
  std::function<int()> call;
  const char* written;  // what out.txt holds after the call when it is not refused
};

// Output_File's error as a number: EMLINK for "out.txt: cannot be created: " and the reason for a
// hard link, -1 for any other failure.
int Through_Output_File(Write_Mode mode) {
  Output_File out;
  if (out.Open("out.txt", mode)) out.Put("new\n");
  if (out.Finish(false)) return 0;
  EXPECT_EQ(out.Error(), std::string("out.txt: cannot be created: ") + HARD_LINK_REFUSED);
  return out.Error() == std::string("out.txt: cannot be created: ") + HARD_LINK_REFUSED ? EMLINK
                                                                                        : -1;
}

const Write_Call WRITE_CALLS[] = {
    {"OutputFileEmptyFirst", [] { return Through_Output_File(EMPTY_FIRST); }, "new\n"},
    {"OutputFileWriteOver", [] { return Through_Output_File(WRITE_OVER); }, "new\n"},
    {"PutSmallFile", [] { return The_Disk->Put_Small_File("out.txt", "new\n", 4); }, "new\n"},
    {"EmptyFile", [] { return The_Disk->Empty_File("out.txt"); }, ""},
};

void PrintTo(const Write_Call& c, std::ostream* os) { *os << c.name; }

class HardLinkedOutput : public testing::TestWithParam<Write_Call> {};

TEST_P(HardLinkedOutput, IsRefusedUntouchedAndWrittenOnceItsOtherNameIsGone) {
  Temp_Dir dir;
  Write_Text("other.txt", OTHER_BYTES);
  fs::create_hard_link("other.txt", "out.txt");
  EXPECT_EQ(GetParam().call(), EMLINK);
  EXPECT_EQ(Read_Text("other.txt"), OTHER_BYTES);
  EXPECT_EQ(Read_Text("out.txt"), OTHER_BYTES);
  fs::remove("other.txt");
  EXPECT_EQ(GetParam().call(), 0);
  EXPECT_EQ(Read_Text("out.txt"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Calls, HardLinkedOutput, testing::ValuesIn(WRITE_CALLS),
                         [](const testing::TestParamInfo<Write_Call>& param) {
                           return std::string(param.param.name);
                         });

TEST(CheckNoLink, RefusesLinksAlone) {
  Temp_Dir dir;
  Write_Text("plain.txt", "1");
  Write_Text("shared.txt", "1");
  fs::create_hard_link("shared.txt", "second-name.txt");
  fs::create_symlink("plain.txt", "symbolic.txt");
  fs::create_symlink("nowhere.txt", "dangling.txt");
  fs::create_directory("directory");
  const struct {
    const char* path;
    int expected;
  } cases[] = {{"missing.txt", 0},
               {"plain.txt", 0},
               {"directory", 0},
               {"shared.txt", EMLINK},
               {"second-name.txt", EMLINK},
               {"symbolic.txt", ELOOP},
               {"dangling.txt", ELOOP},
               {"plain.txt/below", 0}};  // cannot be looked at (ENOTDIR): left to the write
  for (const auto& c : cases) EXPECT_EQ(Check_No_Link(c.path), c.expected) << c.path;
  EXPECT_STREQ(Open_Error_Reason(EMLINK), HARD_LINK_REFUSED);
  EXPECT_STREQ(Open_Error_Reason(ELOOP), LINK_REFUSED);
}

TEST(RunLock, AHardLinkedLockIsRefusedAndNeitherLockedNorWritten) {
  Temp_Dir dir;
  Write_Text("other.txt", OTHER_BYTES);
  fs::create_hard_link("other.txt", "run.lock");
  Run_Lock_Result lock = Take_Run_Lock("run.lock");
  EXPECT_EQ(lock.outcome, LOCK_FAILED);
  EXPECT_EQ(lock.reason, HARD_LINK_REFUSED);
  EXPECT_EQ(Read_Text("other.txt"), OTHER_BYTES);
  // Not locked either: a reader may still take its shared lock.
  EXPECT_EQ(Try_Shared_Run_Lock("other.txt").outcome, SHARED_TAKEN);
}

}  // namespace
