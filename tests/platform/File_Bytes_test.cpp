// SPDX-License-Identifier: Apache-2.0
// The bytes a file holds: a written file's size, a sparse file's written part only, and nothing for
// what is not a regular file.
#include "platform/File_Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/Test_Support.h"

namespace {

TEST(FileBytes, SparseFilesCountWhatTheyHoldAndOthersNothing) {
  Temp_Dir dir;
  Write_Text("written.txt", std::string(100000, 'x'));
  EXPECT_EQ(File_Bytes_Held("written.txt"), 100000);
  Write_Text("empty.txt", "");
  EXPECT_EQ(File_Bytes_Held("empty.txt"), 0);
#ifndef _WIN32
  // A size of 64 MiB with nothing written: the file systems the tests run on keep it sparse.
  Write_Text("sparse.txt", "1,1,0,1050,A\n");
  std::filesystem::resize_file("sparse.txt", std::uintmax_t{64} << 20);
  EXPECT_LT(File_Bytes_Held("sparse.txt"), 1 << 20);
#endif
  std::filesystem::create_directory("folder");
  EXPECT_EQ(File_Bytes_Held("folder"), -1);
  EXPECT_EQ(File_Bytes_Held("missing.txt"), -1);
}

}  // namespace
