// SPDX-License-Identifier: Apache-2.0
// Memory_Overlay_Disk: writes stay in memory and are read back from there, other files are read
// from the disk below, and the disk below is never asked to write, empty or remove a file.
#include "platform/Memory_Overlay_Disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/Output_File.h"
#include "support/Read_Only_Disk.h"
#include "support/Test_Support.h"

namespace {

// Reads path whole through disk, or returns "<missing>".
std::string Read_Through(Disk* disk, const std::string& path) {
  std::string err;
  bool missing = false;
  auto file = disk->Open_Read(path, &err, &missing);
  // Keeps a missing file apart from any other failure, whose error text comes back in angle
  // brackets and so shows up in the failed comparison.
  if (!file) return missing ? "<missing>" : "<" + err + ">";
  std::string text;
  char buf[7];  // a small buffer, so that reads resume where the last ended
  for (long long got; (got = file->Read(buf, sizeof buf, &err)) > 0;) {
    text.append(buf, static_cast<size_t>(got));
  }
  return text;
}

TEST(MemoryOverlayDisk, WritesStayInMemoryAndAreReadBackFromThere) {
  Temp_Dir dir;
  // Longer than the six bytes written over it, so a tail left from the old content would show in
  // the read below.
  Write_Text("a.txt", "old a, longer than the new content");
  Write_Text("b.txt", "only on disk");
  Read_Only_Disk below;
  Memory_Overlay_Disk overlay(&below);
  {
    Disk* saved = The_Disk;
    The_Disk = &overlay;  // Output_File and Write_Whole_File write through The_Disk
    Output_File out;
    EXPECT_TRUE(out.Open("a.txt", WRITE_OVER));
    out.Put(std::string("new a\n"));
    EXPECT_TRUE(out.Finish(true)) << out.Error();
    std::string error;
    EXPECT_TRUE(Write_Whole_File("c.txt", "1,1,581", true, &error)) << error;
    // The checks above are EXPECTs, so a failed one still gets here; overlay is a local, and
    // The_Disk must not point to it after the test.
    The_Disk = saved;
  }
  EXPECT_EQ(Read_Through(&overlay, "a.txt"), "new a\n");
  EXPECT_EQ(Read_Through(&overlay, "b.txt"), "only on disk");
  EXPECT_EQ(Read_Through(&overlay, "c.txt"), "1,1,581");
  EXPECT_EQ(Read_Through(&overlay, "d.txt"), "<missing>");
  ASSERT_NE(overlay.Written("c.txt"), nullptr);
  EXPECT_EQ(*overlay.Written("c.txt"), "1,1,581");
  // Reading b.txt through the overlay does not make it a written file.
  EXPECT_EQ(overlay.Written("b.txt"), nullptr);

  EXPECT_EQ(Read_Text("a.txt"), "old a, longer than the new content");
  EXPECT_FALSE(File_Exists("c.txt"));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(below.writes.empty()) << below.writes.front();
}

TEST(MemoryOverlayDisk, FailurePathCallsChangeOnlyMemory) {
  Temp_Dir dir;
  Write_Text("total.txt", "1,1,581");
  Write_Text("report.txt", "old report");
  Read_Only_Disk below;
  Memory_Overlay_Disk overlay(&below);
  EXPECT_EQ(overlay.Empty_File("total.txt"), 0);
  // Emptying a file that exists nowhere succeeds but creates nothing: it still reads as missing
  // below, while total.txt reads as empty.
  EXPECT_EQ(overlay.Empty_File("never.txt"), 0);
  EXPECT_EQ(overlay.Put_Small_File("report.txt", "status: failed", 14), 0);
  EXPECT_EQ(overlay.Remove_File("gone.txt"), 0);
  EXPECT_EQ(Read_Through(&overlay, "total.txt"), "");
  EXPECT_EQ(Read_Through(&overlay, "never.txt"), "<missing>");
  EXPECT_EQ(Read_Through(&overlay, "report.txt"), "status: failed");
  // Dropping the copy in memory is not enough here: the disk below still holds "old report", so
  // the overlay must also hide that file.
  EXPECT_EQ(overlay.Remove_File("report.txt"), 0);
  EXPECT_EQ(Read_Through(&overlay, "report.txt"), "<missing>");

  EXPECT_EQ(Read_Text("total.txt"), "1,1,581");
  EXPECT_EQ(Read_Text("report.txt"), "old report");
  EXPECT_TRUE(below.writes.empty()) << below.writes.front();
}

TEST(MemoryOverlayDisk, FilesReplacedByARenameChangeOnlyMemory) {
  Temp_Dir dir;
  Write_Text("m.prom", "yesterday");
  Write_Text("on-disk.tmp", "from disk");
  Read_Only_Disk below;
  Memory_Overlay_Disk overlay(&below);
  char data[32];
  size_t n = 0;
  EXPECT_EQ(overlay.Read_Small_File("m.prom", data, sizeof data, &n), 0);
  EXPECT_EQ(std::string(data, n), "yesterday");
  // A new file may not take a name that exists in either place: m.prom is only on the disk below,
  // m.tmp in the second call only in memory.
  EXPECT_EQ(overlay.Put_New_File("m.prom", "x", 1), EEXIST);  // on the disk below
  EXPECT_EQ(overlay.Put_New_File("m.tmp", "today", 5), 0);
  EXPECT_EQ(overlay.Put_New_File("m.tmp", "again", 5), EEXIST);
  EXPECT_EQ(overlay.Replace_File("m.tmp", "m.prom"), 0);
  // With room for 3 bytes the call still succeeds and gives the start of the file, "tod" of
  // "today".
  EXPECT_EQ(overlay.Read_Small_File("m.prom", data, 3, &n), 0);
  EXPECT_EQ(std::string(data, n), "tod");
  EXPECT_EQ(overlay.Read_Small_File("m.tmp", data, sizeof data, &n), ENOENT);
  // The first replace moved m.tmp away, so a second one has no source.
  EXPECT_EQ(overlay.Replace_File("m.tmp", "m.prom"), ENOENT);
  // The source was never written through the overlay: its bytes come from the disk below, and its
  // old name then reads as missing although the real file stays.
  EXPECT_EQ(overlay.Replace_File("on-disk.tmp", "other.prom"), 0);
  EXPECT_EQ(Read_Through(&overlay, "other.prom"), "from disk");
  EXPECT_EQ(Read_Through(&overlay, "on-disk.tmp"), "<missing>");

  EXPECT_EQ(Read_Text("m.prom"), "yesterday");
  EXPECT_EQ(Read_Text("on-disk.tmp"), "from disk");
  EXPECT_FALSE(File_Exists("m.tmp"));
  EXPECT_TRUE(below.writes.empty()) << below.writes.front();
}

}  // namespace
