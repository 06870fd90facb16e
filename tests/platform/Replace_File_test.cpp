// SPDX-License-Identifier: Apache-2.0
// The real disk's calls for a file replaced whole by a rename: the read that never follows a link,
// the creation of a new file (never over anything, mode 0666 before the umask) and the rename
// that refuses a symbolic or a hard link in its place, leaving the link's other end untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/Disk.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Returns the bytes read and puts the call's result in *error; capacity must not exceed the 64
// bytes of data.
std::string Read_Small(const char* path, size_t capacity, int* error) {
  char data[64];
  // Starts at a wrong length, so a failed read must set it to 0 to give the empty text the cases
  // expect.
  size_t n = 99;
  *error = Real_Disk()->Read_Small_File(path, data, capacity, &n);
  return std::string(data, n);
}

TEST(ReadSmallFile, ReadsAtMostItsCapacityAndRefusesWhatIsNotAPlainFile) {
  Temp_Dir dir;
  Write_Text("m.prom", "0123456789");
  fs::create_symlink("m.prom", "link.prom");
  fs::create_directory("dir.prom");
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the test
  // instead of giving EINVAL.
  ASSERT_EQ(mkfifo("fifo.prom", 0600), 0);
  struct Case {
    const char* path;
    size_t capacity;
    int error;
    const char* text;
  };
  // A file longer than the capacity is no error: 10 bytes read with capacity 4 give "0123" and 0.
  // The link is refused although its target is readable.
  for (const Case& c :
       {Case{"m.prom", 64, 0, "0123456789"}, Case{"m.prom", 4, 0, "0123"}, Case{"m.prom", 0, 0, ""},
        Case{"none.prom", 64, ENOENT, ""}, Case{"link.prom", 64, ELOOP, ""},
        Case{"dir.prom", 64, EINVAL, ""}, Case{"fifo.prom", 64, EINVAL, ""}}) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.capacity));
    // No errno value is -1, so a result left unset fails the comparison.
    int error = -1;
    EXPECT_EQ(Read_Small(c.path, c.capacity, &error), c.text);
    EXPECT_EQ(error, c.error);
  }
}

TEST(PutNewFile, CreatesOnlyWhereNothingIsAndLeavesTheModeToTheUmask) {
  Temp_Dir dir;
  // 0666 without the bits of 0007 is 0660, the four permissions expected below. The umask belongs
  // to the whole process, so it is put back right after the call.
  mode_t saved = umask(0007);
  EXPECT_EQ(Real_Disk()->Put_New_File("new.tmp", "abc", 3), 0);
  umask(saved);
  EXPECT_EQ(Read_Text("new.tmp"), "abc");
  EXPECT_EQ(fs::status("new.tmp").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::group_write);

  Write_Text("precious", "keep");
  fs::create_symlink("precious", "link.tmp");
  // A check that follows links would find nothing here, and a create that follows them would make
  // "nowhere".
  fs::create_symlink("nowhere", "dangling.tmp");
  for (const char* taken : {"new.tmp", "link.tmp", "dangling.tmp"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(Real_Disk()->Put_New_File(taken, "xyz", 3), EEXIST);
  }
  EXPECT_EQ(Read_Text("new.tmp"), "abc");
  EXPECT_EQ(Read_Text("precious"), "keep");
  EXPECT_FALSE(fs::exists("nowhere"));
  EXPECT_EQ(Real_Disk()->Put_New_File("no-dir/x.tmp", "x", 1), ENOENT);
}

TEST(ReplaceFile, RenamesOverAFileButNeverOverALink) {
  Temp_Dir dir;
  Write_Text("elsewhere", "precious");
  fs::create_symlink("elsewhere", "symbolic.prom");
  fs::create_hard_link("elsewhere", "hard.prom");
  Write_Text("plain.prom", "yesterday");
  struct Case {
    const char* to;
    int error;
  };
  for (const Case& c : {Case{"symbolic.prom", ELOOP}, Case{"hard.prom", EMLINK},
                        Case{"plain.prom", 0}, Case{"absent.prom", 0}}) {
    SCOPED_TRACE(c.to);
    // Written anew each round, because a successful rename takes m.tmp away while a refused one
    // leaves it.
    Write_Text("m.tmp", "today");
    EXPECT_EQ(Real_Disk()->Replace_File("m.tmp", c.to), c.error);
    EXPECT_EQ(File_Exists("m.tmp"), c.error != 0);
    if (c.error == 0) {
      EXPECT_EQ(Read_Text(c.to), "today");
    }
  }
  EXPECT_EQ(Read_Text("elsewhere"), "precious");
  EXPECT_TRUE(fs::is_symlink("symbolic.prom"));
  // Had the rename replaced hard.prom, the count would have dropped to 1.
  EXPECT_EQ(fs::hard_link_count("elsewhere"), 2u);
  fs::create_directory("dir.prom");
  Write_Text("m.tmp", "today");
  EXPECT_EQ(Real_Disk()->Replace_File("m.tmp", "dir.prom"), EISDIR);
  EXPECT_TRUE(fs::is_directory("dir.prom"));
  // A missing source must leave the target alone: plain.prom still holds the text from its round
  // in the loop.
  EXPECT_EQ(Real_Disk()->Replace_File("gone.tmp", "plain.prom"), ENOENT);
  EXPECT_EQ(Read_Text("plain.prom"), "today");
}

}  // namespace
