// SPDX-License-Identifier: Apache-2.0
// Comparing a file block by block with the text it should hold.
#include "platform/File_Compare.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t BLOCK = size_t{1} << 20;

// Opens path on disk as a regular file for reading, or says why not.
std::unique_ptr<Read_File> Open(Disk* disk, const std::string& path, File_Outcome* outcome,
                                std::string* error) {
  std::string reason;
  bool missing = false;
  auto file = disk->Open_Read(path, &reason, &missing);
  if (file && !file->Check_Regular(&reason)) file.reset();
  *outcome = file ? FILE_DONE : missing ? FILE_MISSING : FILE_FAILED;
  if (!file && !missing) *error = path + ": " + reason;
  return file;
}

// Returns the lines in the n bytes at text: the line feeds, plus one for a last line without one.
long long Lines_In(const char* text, size_t n) {
  auto feeds = static_cast<long long>(std::count(text, text + n, '\n'));
  return feeds + (n > 0 && text[n - 1] != '\n' ? 1 : 0);
}

}  // namespace

File_Outcome Compare_File_Lines(Disk* disk, const std::string& path, const std::string& expected,
                                Line_Comparison* comparison, std::string* error) {
  File_Outcome outcome;
  auto file = Open(disk, path, &outcome, error);
  if (!file) return outcome;
  std::vector<char> block(BLOCK);
  size_t at = 0;             // bytes of the file read so far
  size_t differ = SIZE_MAX;  // offset of the first byte that differs from expected
  size_t differ_block = 0;   // where the block that holds it starts
  long long feeds_from = 0;  // line feeds in the file from that block on
  bool ends_in_feed = true;  // the file read so far is empty or ends in a line feed
  for (;;) {
    std::string reason;
    long long got = file->Read(block.data(), block.size(), &reason);
    if (got < 0) {
      *error = path;
      error->append(": ").append(reason);
      return FILE_FAILED;
    }
    if (got == 0) break;
    auto n = static_cast<size_t>(got);
    if (differ == SIZE_MAX) {
      size_t common = at < expected.size() ? std::min(n, expected.size() - at) : 0;
      auto mismatch = std::mismatch(block.data(), block.data() + common, expected.data() + at);
      if (mismatch.first != block.data() + common || common < n) {
        differ = at + static_cast<size_t>(mismatch.first - block.data());
        differ_block = at;
      }
    }
    // Before that block the file's line feeds are those of expected, counted only when needed.
    if (differ != SIZE_MAX) feeds_from += std::count(block.data(), block.data() + n, '\n');
    ends_in_feed = block[n - 1] == '\n';
    at += n;
  }
  if (differ == SIZE_MAX && at < expected.size()) differ = differ_block = at;  // it ends early
  comparison->same = differ == SIZE_MAX;
  comparison->first_differing_line = 0;
  comparison->lines_expected = Lines_In(expected.data(), expected.size());
  if (comparison->same) {
    comparison->lines_found = comparison->lines_expected;
    return FILE_DONE;
  }
  comparison->lines_found = std::count(expected.data(), expected.data() + differ_block, '\n') +
                            feeds_from + (ends_in_feed ? 0 : 1);
  bool at_line_start = differ == 0 || expected[differ - 1] == '\n';
  bool one_ends_there = differ == at || differ == expected.size();
  if (!(at_line_start && one_ends_there)) {
    comparison->first_differing_line =
        1 + std::count(expected.data(), expected.data() + differ, '\n');
  }
  return FILE_DONE;
}

File_Outcome Read_Whole_File(Disk* disk, const std::string& path, std::string* text,
                             std::string* error, size_t limit) {
  File_Outcome outcome;
  auto file = Open(disk, path, &outcome, error);
  if (!file) return outcome;
  text->clear();
  char block[4096];
  while (text->size() < limit) {
    std::string reason;
    long long got = file->Read(block, std::min(sizeof block, limit - text->size()), &reason);
    if (got < 0) {
      *error = path;
      error->append(": ").append(reason);
      return FILE_FAILED;
    }
    if (got == 0) return FILE_DONE;
    text->append(block, static_cast<size_t>(got));
  }
  return FILE_DONE;
}
