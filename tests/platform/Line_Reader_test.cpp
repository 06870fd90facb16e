// SPDX-License-Identifier: Apache-2.0
// Line_Reader through Open and Next, over files served from memory in reads of a chosen size and
// with the smallest buffer it takes, so that every line length from 0 to 100 bytes meets a refill
// at every position and puts its line feed at every place inside and past the window of the
// vector search; and the last line without a line feed, read up to the capacity and too long past
// it.
#include "platform/Line_Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The loader's capacity: a line of 98 characters and its line feed, or a last line of 99 without.
constexpr size_t MAX_LINE = 99;
// The least buffer Line_Reader takes for it (two lines and their line feeds), so refills come
// often and a line straddles one at every offset from 0 to BUFFER.
constexpr size_t BUFFER = 2 * MAX_LINE + 2;
// Bytes per read: one at a time, an odd size, the vector window's size, and as many as the buffer
// has room for.
constexpr size_t CHUNKS[] = {1, 13, LINE_READER_SLACK, BUFFER};

// A file in memory that gives at most chunk bytes per read.
class Memory_File : public Read_File {
 public:
  Memory_File(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  long long Read(char* buf, size_t n, std::string* /*err*/) override {
    size_t k = std::min({n, chunk_, bytes_.size() - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return static_cast<long long>(k);
  }
  bool Check_Regular(std::string* /*err*/) override { return true; }
  bool Identity(File_Identity* out, std::string* /*err*/) override {
    out->size = static_cast<long long>(bytes_.size());
    return true;
  }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t at_ = 0;
};

// A disk holding one file, "in.txt", in memory; nothing can be written to it. Made the program's
// disk for as long as it lives.
class Memory_Disk : public Disk {
 public:
  Memory_Disk(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {
    The_Disk = this;
  }
  ~Memory_Disk() override { The_Disk = Real_Disk(); }
  Memory_Disk(const Memory_Disk&) = delete;
  Memory_Disk& operator=(const Memory_Disk&) = delete;

  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    *missing = path != "in.txt";
    if (*missing) {
      *err = "No such file or directory";
      return nullptr;
    }
    return std::make_unique<Memory_File>(bytes_, chunk_);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& /*path*/, Write_Mode /*mode*/,
                                         std::string* err) override {
    *err = "Read-only file system";
    return nullptr;
  }
  bool Path_Identity(const std::string& /*path*/, File_Identity* out,
                     std::string* /*err*/) override {
    out->size = static_cast<long long>(bytes_.size());
    return true;
  }

 private:
  std::string bytes_;
  size_t chunk_;
};

// One line as Next gave it.
struct Got_Line {
  Line_Status status;
  std::string text;
  bool operator==(const Got_Line&) const = default;
};

void PrintTo(const Got_Line& line, std::ostream* os) {
  *os << (line.status == LINE_READ       ? "READ "
          : line.status == LINE_TOO_LONG ? "TOO_LONG "
                                         : "?")
      << line.text.size() << " " << testing::PrintToString(line.text);
}

// Reads in.txt through a reader of capacity MAX_LINE and buffer BUFFER, reading the last byte
// of the slack after every line too. Returns every line up to LINE_END; a failed open or read, or a
// line number out of step, fails the calling test.
std::vector<Got_Line> Read_All() {
  std::vector<Got_Line> lines;
  Line_Reader reader(MAX_LINE, BUFFER);
  if (!reader.Open("in.txt")) {
    ADD_FAILURE() << "in.txt: cannot be opened: " << reader.Error();
    return lines;
  }
  const char* text = nullptr;
  size_t len = 0;
  for (Line_Status status; (status = reader.Next(&text, &len)) != LINE_END;) {
    if (status == LINE_FAILED) {
      ADD_FAILURE() << "in.txt: read failed: " << reader.Error();
      break;
    }
    lines.push_back({status, std::string(text, len)});
    // The last byte of the promised slack after the line is readable: the AddressSanitizer build
    // stops on this load when it lies outside the reader's buffer.
    [[maybe_unused]] volatile char slack_end = text[len + LINE_READER_SLACK - 1];
    if (reader.Line_Number() != static_cast<long long>(lines.size())) {
      ADD_FAILURE() << "line number " << reader.Line_Number() << " after " << lines.size();
      break;
    }
  }
  return lines;
}

// Byte at file offset at: every value but the line feed in turn, so a line taken from the wrong
// place shows, and a carriage return or a zero byte is text like any other.
char Text_Byte(size_t at) {
  auto value = static_cast<unsigned char>(at % 255);
  return static_cast<char>(value >= '\n' ? value + 1 : value);
}

// Builds a file line by line together with the lines Next must give for it.
class File_Builder {
 public:
  // Adds a line of len text bytes, ended by a line feed or, for the last line, by the end of file.
  void Line(size_t len, bool line_feed) {
    std::string text;
    for (size_t i = 0; i < len; ++i) text += Text_Byte(bytes_.size() + i);
    bytes_ += text;
    if (line_feed) bytes_ += '\n';
    if (len == 0 && !line_feed) return;  // nothing after the last line feed is no line
    // The line feed counts against the capacity; a too long line gives its first characters.
    if (len + (line_feed ? 1 : 0) <= MAX_LINE) {
      expected_.push_back({LINE_READ, text});
    } else {
      expected_.push_back({LINE_TOO_LONG, text.substr(0, MAX_LINE)});
    }
  }
  // Adds short lines of exactly n bytes in all, so the next line starts at offset n.
  void Short_Lines(size_t n) {
    for (size_t left = n; left > 0; left -= std::min<size_t>(left, 10)) {
      Line(std::min<size_t>(left, 10) - 1, true);
    }
  }
  const std::string& Bytes() const { return bytes_; }
  const std::vector<Got_Line>& Expected() const { return expected_; }

 private:
  std::string bytes_;
  std::vector<Got_Line> expected_;
};

// The lines placed after the short lines; SWEPT stands for the length under test.
constexpr size_t SWEPT = ~size_t{0};
struct Piece {
  size_t len;
  bool line_feed;
};
struct Shape {
  const char* name;
  std::vector<Piece> pieces;
};

const Shape SHAPES[] = {
    // Two lines of the swept length: the second starts where the first one left the buffer
    // (after a skipped line, behind the kept start).
    {"TwoLinesThenShortOne", {{SWEPT, true}, {SWEPT, true}, {3, true}}},
    {"LastLineWithoutLineFeed", {{SWEPT, false}}},
    {"LastLineWithoutLineFeedAfterLongLine", {{150, true}, {SWEPT, false}}},
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class Line_Reader_Sweep : public testing::TestWithParam<Shape> {};

// Every length 0..100 at every start offset 0..BUFFER (so a refill falls at every position of
// the line and of the 64-byte window that starts with it), for every read size.
TEST_P(Line_Reader_Sweep, EveryLengthAtEveryOffsetAndReadSize) {
  for (size_t chunk : CHUNKS) {
    for (size_t offset = 0; offset <= BUFFER; ++offset) {
      for (size_t len = 0; len <= MAX_LINE + 1; ++len) {
        File_Builder file;
        file.Short_Lines(offset);
        for (const Piece& piece : GetParam().pieces) {
          file.Line(piece.len == SWEPT ? len : piece.len, piece.line_feed);
        }
        Memory_Disk disk(file.Bytes(), chunk);
        EXPECT_EQ(Read_All(), file.Expected())
            << "length " << len << " at offset " << offset << ", reads of " << chunk;
        if (HasFailure()) return;  // one case tells; thousands would bury it
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Line_Reader_Sweep, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The capacity's edges, spelled out: with its line feed a line holds at most 98 characters, and
// a last line without one at most 99, as a 100-byte capacity reads them.
struct Edge_Case {
  size_t len;
  bool line_feed;
  Line_Status status;
};

constexpr Edge_Case EDGE_CASES[] = {
    {98, true, LINE_READ},       {99, true, LINE_TOO_LONG}, {100, true, LINE_TOO_LONG},
    {98, false, LINE_READ},      {99, false, LINE_READ},    {100, false, LINE_TOO_LONG},
    {101, false, LINE_TOO_LONG},
};

TEST(LineReader, CapacityEdges) {
  for (const Edge_Case& c : EDGE_CASES) {
    for (bool first : {true, false}) {  // the whole file, or after a short line
      SCOPED_TRACE(testing::Message() << c.len << (c.line_feed ? " with" : " without")
                                      << " line feed" << (first ? "" : ", second line"));
      std::string line(c.len, 'x');
      std::string bytes = (first ? "" : "ab\n") + line + (c.line_feed ? "\n" : "");
      Memory_Disk disk(bytes, BUFFER);
      std::vector<Got_Line> lines = Read_All();
      if (!first) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), (Got_Line{LINE_READ, "ab"}));
        lines.erase(lines.begin());
      }
      std::string text = c.status == LINE_READ ? line : line.substr(0, MAX_LINE);
      EXPECT_EQ(lines, (std::vector<Got_Line>{{c.status, text}}));
    }
  }
}

}  // namespace
