// SPDX-License-Identifier: Apache-2.0
// Zstd_Disk: NAME is served from NAME.zst decompressed (one frame, several frames, large input
// read through a small buffer), a plain file where there is no .zst, and a missing file as
// missing; a corrupt or truncated frame fails with the compressed file's name; an open file's
// identity has the decompressed size, as the name's has, until the file is replaced.
#include "platform/Zstd_Disk.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <string>

#include "support/Test_Support.h"

namespace {

// One frame with its checksum, as the zstd tool writes it, so that a changed byte is found.
std::string Compress(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  (void)ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  size_t n = ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  EXPECT_EQ(ZSTD_isError(n), 0U);
  out.resize(n);
  return out;
}

// Reads path whole through disk with a buffer of buffer_size bytes; "<missing>" or "<error>"
// when it cannot, the error in *error.
std::string Read_Through(Disk* disk, const std::string& path, size_t buffer_size,
                         std::string* error) {
  bool missing = false;
  auto file = disk->Open_Read(path, error, &missing);
  if (!file) return missing ? "<missing>" : "<error>";
  std::string text, buf(buffer_size, '\0');
  for (;;) {
    long long got = file->Read(buf.data(), buf.size(), error);
    if (got < 0) return "<error>";
    if (got == 0) return text;
    text.append(buf.data(), static_cast<size_t>(got));
  }
}

// Lines of a payment file, many enough to span several of libzstd's input and output buffers.
std::string Many_Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::to_string(i) + ",0,0," + std::to_string(i % 1300) + ",C" +
            std::to_string(i * 7919 % 100003) + "\n";
  return text;
}

TEST(ZstdDisk, ServesNameFromItsCompressedFile) {
  Temp_Dir dir;
  const std::string big = Many_Lines(200000);
  Write_Text("big.txt.zst", Compress(big));
  Write_Text("two.txt.zst", Compress("1,0,0,250,A\n") + Compress("2,0,0,1050,B\n"));
  Write_Text("empty.txt.zst", Compress(""));
  Write_Text("plain.txt", "not compressed");
  Zstd_Disk disk(Real_Disk());
  std::string error;
  for (size_t buffer : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    if (buffer == 1) {
      EXPECT_EQ(Read_Through(&disk, "two.txt", buffer, &error), "1,0,0,250,A\n2,0,0,1050,B\n");
      continue;
    }
    EXPECT_EQ(Read_Through(&disk, "big.txt", buffer, &error), big) << buffer << ": " << error;
  }
  EXPECT_EQ(Read_Through(&disk, "empty.txt", 64, &error), "") << error;
  EXPECT_EQ(Read_Through(&disk, "plain.txt", 64, &error), "not compressed");
  EXPECT_EQ(Read_Through(&disk, "absent.txt", 64, &error), "<missing>");
}

TEST(ZstdDisk, CorruptOrTruncatedFramesFailTheirRead) {
  Temp_Dir dir;
  const std::string frame = Compress(Many_Lines(20000));
  std::string flipped = frame;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"cut.txt", frame.substr(0, frame.size() - 9), "cut.txt.zst: the zstd frame is truncated"},
      {"nothing.txt", "", "nothing.txt.zst: the zstd frame is truncated"},
      {"text.txt", "plain text, not a frame\n", "text.txt.zst: not a valid zstd frame"},
      {"flipped.txt", flipped, "flipped.txt.zst: not a valid zstd frame"},
  };
  Zstd_Disk disk(Real_Disk());
  for (const Case& c : cases) {
    Write_Text(std::string(c.name) + ".zst", c.bytes);
    std::string error;
    EXPECT_EQ(Read_Through(&disk, c.name, 4096, &error), "<error>") << c.name;
    EXPECT_EQ(error.rfind(c.reason, 0), 0U) << c.name << ": " << error;
  }
}

TEST(ZstdDisk, IdentityGivesTheDecompressedSizeUntilTheFileIsReplaced) {
  Temp_Dir dir;
  const std::string text = Many_Lines(5000);
  Write_Text("a.txt.zst", Compress(text));
  Zstd_Disk disk(Real_Disk());
  std::string error;
  bool missing = false;
  auto file = disk.Open_Read("a.txt", &error, &missing);
  ASSERT_NE(file, nullptr) << error;
  File_Identity opened, named;
  ASSERT_TRUE(file->Identity(&opened, &error)) << error;
  ASSERT_TRUE(disk.Path_Identity("a.txt", &named, &error)) << error;
  EXPECT_EQ(opened.size, static_cast<long long>(text.size()));
  EXPECT_TRUE(named == opened);
  Write_Text("b.txt.zst", Compress(text + "1,0,0,1,X\n"));
  std::filesystem::rename("b.txt.zst", "a.txt.zst");
  ASSERT_TRUE(disk.Path_Identity("a.txt", &named, &error)) << error;
  EXPECT_FALSE(named == opened);
  EXPECT_EQ(named.size, -1);
}

}  // namespace
