// SPDX-License-Identifier: Apache-2.0
// Window_Reader over files served from memory in reads of a chosen size, with windows of one read
// and of several: every line length meets a window's end at every position, long lines, the
// capacity's edges, and a read that fails after every byte.
#include "platform/Window_Reader.h"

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
// A read of two lines and their line feeds: a window of one read then holds 299 bytes.
constexpr size_t READ = 2 * MAX_LINE + 2;
// The ways a reader is made: the least read size, and READ with windows of one read and of four.
struct Reader_Shape {
  size_t read_size;
  size_t window_reads;
};
constexpr Reader_Shape READERS[] = {{MAX_LINE + 1, 1}, {READ, 1}, {READ, 4}};
// Bytes a read of the file gives at most: one at a time, an odd size, the slack's size, and a
// whole read.
constexpr size_t CHUNKS[] = {1, 13, WINDOW_SLACK, READ};
// No read fails.
constexpr size_t NEVER = ~size_t{0};

// What a reader asked of its file.
struct Read_Log {
  std::vector<size_t> asked;   // the size of each read, in order
  bool after_failure = false;  // whether a read came after a failed one
};

// A file in memory that gives at most chunk bytes per read, and fails every read from byte
// fail_at on ("Input/output error").
class Memory_File : public Read_File {
 public:
  Memory_File(std::string bytes, size_t chunk, size_t fail_at, Read_Log* log)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at), log_(log) {}
  long long Read(char* buf, size_t n, std::string* err) override {
    log_->asked.push_back(n);
    if (failed_) log_->after_failure = true;
    if (at_ >= fail_at_) {
      failed_ = true;
      *err = "Input/output error";
      return -1;
    }
    size_t k = std::min({n, chunk_, bytes_.size() - at_, fail_at_ - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return static_cast<long long>(k);
  }
  bool Check_Regular(std::string* /*err*/) override { return true; }
  // The window reader reads in order; a positional read is not its.
  long long Read_At(long long /*offset*/, char* /*buf*/, size_t /*n*/, std::string* err) override {
    *err = "positional read";
    ADD_FAILURE() << "the window reader read at an offset";
    return -1;
  }
  bool Identity(File_Identity* out, std::string* /*err*/) override {
    out->size = static_cast<long long>(bytes_.size());
    return true;
  }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t fail_at_;
  Read_Log* log_;
  size_t at_ = 0;
  bool failed_ = false;
};

// A disk holding one file, "in.txt", in memory; nothing can be written to it. Made the program's
// disk for as long as it lives.
class Memory_Disk : public Disk {
 public:
  Memory_Disk(std::string bytes, size_t chunk, size_t fail_at = NEVER)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at) {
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
    log_ = Read_Log{};
    return std::make_unique<Memory_File>(bytes_, chunk_, fail_at_, &log_);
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
  const Read_Log& Log() const { return log_; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t fail_at_;
  Read_Log log_;
};

// One line as the windows gave it: its text, or for a line longer than the capacity (its line
// feed counted) its first MAX_LINE characters and too_long.
struct Got_Line {
  bool too_long;
  std::string text;
  bool operator==(const Got_Line&) const = default;
};

void PrintTo(const Got_Line& line, std::ostream* os) {
  *os << (line.too_long ? "TOO_LONG " : "READ ") << line.text.size() << " "
      << testing::PrintToString(line.text);
}

Got_Line Line_Of(const std::string& text, bool line_feed) {
  if (text.size() + (line_feed ? 1 : 0) <= MAX_LINE) return {false, text};
  return {true, text.substr(0, MAX_LINE)};
}

// Everything a reader gave for in.txt.
struct Read_Result {
  std::vector<Got_Line> lines;
  std::string fresh;  // the fresh bytes of every window, in turn
  bool failed = false;
  bool long_line_pending = false;
  std::string error;
};

// Appends the lines of Data()[0, Lines_End()) to *lines.
void Take_Lines(const Window_Reader& reader, std::vector<Got_Line>* lines) {
  const char* p = reader.Data();
  const char* end = p + reader.Lines_End();
  while (p < end) {
    const char* line_feed = std::find(p, end, '\n');
    lines->push_back(Line_Of(std::string(p, line_feed), line_feed != end));
    p = line_feed == end ? end : line_feed + 1;
  }
}

// Reads in.txt window by window to its end or a failed read, reading the last byte of the slack
// after every window too. A failed open, a reader that stops making progress, or a file it
// finds changed fails the calling test.
Read_Result Read_All(const Reader_Shape& shape, size_t file_size) {
  Read_Result result;
  Window_Reader reader(MAX_LINE, shape.read_size, shape.window_reads);
  if (!reader.Open("in.txt")) {
    ADD_FAILURE() << "in.txt: cannot be opened: " << reader.Error();
    return result;
  }
  for (size_t fills = 0; fills <= file_size + 2; ++fills) {
    reader.Fill();
    result.fresh.append(reader.Data() + reader.Fresh_Begin(), reader.Data() + reader.Fresh_End());
    Take_Lines(reader, &result.lines);
    // The last byte of the promised slack is readable: the AddressSanitizer build stops on this
    // load when it lies outside the reader's buffer.
    [[maybe_unused]] volatile char slack_end = reader.Data()[reader.Lines_End() + WINDOW_SLACK - 1];
    if (reader.Failed()) {
      result.failed = true;
      result.long_line_pending = reader.Long_Line_Pending();
      result.error = reader.Error();
      return result;
    }
    if (reader.At_End()) {
      EXPECT_TRUE(reader.Unchanged()) << reader.Error();
      return result;
    }
  }
  ADD_FAILURE() << "the reader makes no progress";
  return result;
}

// Byte at file offset at: every value but the line feed in turn, so a line taken from the wrong
// place shows, and a carriage return or a zero byte is text like any other.
char Text_Byte(size_t at) {
  auto value = static_cast<unsigned char>(at % 255);
  return static_cast<char>(value >= '\n' ? value + 1 : value);
}

// Builds a file line by line together with the lines the windows must give for it.
class File_Builder {
 public:
  // Adds a line of len text bytes, ended by a line feed or, for the last line, by the end of file.
  void Line(size_t len, bool line_feed) {
    std::string text;
    for (size_t i = 0; i < len; ++i) text += Text_Byte(bytes_.size() + i);
    bytes_ += text;
    if (line_feed) bytes_ += '\n';
    if (len == 0 && !line_feed) return;  // nothing after the last line feed is no line
    expected_.push_back(Line_Of(text, line_feed));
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
    // Two lines of the swept length: the second starts where the first one left the window.
    {"TwoLinesThenShortOne", {{SWEPT, true}, {SWEPT, true}, {3, true}}},
    {"LastLineWithoutLineFeed", {{SWEPT, false}}},
    {"LastLineWithoutLineFeedAfterLongLine", {{150, true}, {SWEPT, false}}},
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class Window_Reader_Sweep : public testing::TestWithParam<Shape> {};

// Every length 0..100 at every start offset up to a window of one read and a line past it (so a
// window's end falls at every position of the line), for every read size and reader; the windows'
// fresh bytes are the file, and the reads do not depend on the window's size.
TEST_P(Window_Reader_Sweep, EveryLengthAtEveryOffsetAndReadSize) {
  for (size_t chunk : CHUNKS) {
    for (size_t offset = 0; offset <= READ + MAX_LINE + 1; ++offset) {
      for (size_t len = 0; len <= MAX_LINE + 1; ++len) {
        File_Builder file;
        file.Short_Lines(offset);
        for (const Piece& piece : GetParam().pieces) {
          file.Line(piece.len == SWEPT ? len : piece.len, piece.line_feed);
        }
        Memory_Disk disk(file.Bytes(), chunk);
        std::vector<size_t> asked_before;
        for (const Reader_Shape& reader : READERS) {
          SCOPED_TRACE(testing::Message()
                       << "length " << len << " at offset " << offset << ", reads of " << chunk
                       << ", read size " << reader.read_size << " x " << reader.window_reads);
          Read_Result got = Read_All(reader, file.Bytes().size());
          EXPECT_EQ(got.lines, file.Expected());
          EXPECT_FALSE(got.failed) << got.error;
          EXPECT_EQ(got.fresh, file.Bytes());
          if (reader.read_size == READ && reader.window_reads > 1) {
            EXPECT_EQ(disk.Log().asked, asked_before) << "the reads depend on the window";
          }
          asked_before = disk.Log().asked;
          if (HasFailure()) return;  // one case tells; thousands would bury it
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Window_Reader_Sweep, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A line many windows long, at the start and after short lines, then a short line and a last
// line without a line feed: the long one gives its first characters and the next ones are whole.
TEST(WindowReader, LineLongerThanManyWindows) {
  for (const Reader_Shape& reader : READERS) {
    for (size_t chunk : CHUNKS) {
      for (size_t offset : {size_t{0}, size_t{37}}) {
        SCOPED_TRACE(testing::Message()
                     << "reads of " << chunk << ", read size " << reader.read_size << " x "
                     << reader.window_reads << ", offset " << offset);
        File_Builder file;
        file.Short_Lines(offset);
        file.Line(5000, true);
        file.Line(7, true);
        file.Line(20, false);
        Memory_Disk disk(file.Bytes(), chunk);
        Read_Result got = Read_All(reader, file.Bytes().size());
        EXPECT_EQ(got.lines, file.Expected());
        EXPECT_EQ(got.fresh, file.Bytes());
      }
    }
  }
}

// The capacity's edges, spelled out: with its line feed a line holds at most 98 characters, and
// a last line without one at most 99, as a 100-byte capacity reads them.
struct Edge_Case {
  size_t len;
  bool line_feed;
  bool too_long;
};

constexpr Edge_Case EDGE_CASES[] = {
    {98, true, false},  {99, true, true},   {100, true, true},  {98, false, false},
    {99, false, false}, {100, false, true}, {101, false, true},
};

TEST(WindowReader, CapacityEdges) {
  for (const Edge_Case& c : EDGE_CASES) {
    for (bool first : {true, false}) {  // the whole file, or after a short line
      SCOPED_TRACE(testing::Message() << c.len << (c.line_feed ? " with" : " without")
                                      << " line feed" << (first ? "" : ", second line"));
      std::string line(c.len, 'x');
      std::string bytes = (first ? "" : "ab\n") + line + (c.line_feed ? "\n" : "");
      Memory_Disk disk(bytes, READ);
      std::vector<Got_Line> lines = Read_All(READERS[1], bytes.size()).lines;
      if (!first) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), (Got_Line{false, "ab"}));
        lines.erase(lines.begin());
      }
      std::string text = c.too_long ? line.substr(0, MAX_LINE) : line;
      EXPECT_EQ(lines, (std::vector<Got_Line>{{c.too_long, text}}));
    }
  }
}

// A read that fails after each byte of a file with a long line: the windows hold the lines
// whose line feed came before the failure, the fresh bytes are those read, no read follows the
// failed one, the reason is the file's, and a long unfinished line is said to be pending.
TEST(WindowReader, FailedReadAfterEveryByte) {
  File_Builder file;
  file.Short_Lines(23);
  file.Line(150, true);
  file.Line(40, true);
  file.Line(130, false);
  const std::string& bytes = file.Bytes();
  for (const Reader_Shape& reader : READERS) {
    for (size_t chunk : {size_t{1}, size_t{13}, READ}) {
      for (size_t fail_at = 0; fail_at <= bytes.size(); ++fail_at) {
        SCOPED_TRACE(testing::Message()
                     << "failure at byte " << fail_at << ", reads of " << chunk << ", read size "
                     << reader.read_size << " x " << reader.window_reads);
        Memory_Disk disk(bytes, chunk, fail_at);
        Read_Result got = Read_All(reader, bytes.size());
        size_t whole = bytes.rfind('\n', fail_at == 0 ? 0 : fail_at - 1);
        whole = fail_at == 0 || whole == std::string::npos ? 0 : whole + 1;
        size_t whole_lines = std::count(bytes.begin(), bytes.begin() + whole, '\n');
        std::vector<Got_Line> expected(file.Expected().begin(),
                                       file.Expected().begin() + whole_lines);
        EXPECT_TRUE(got.failed);
        EXPECT_EQ(got.error, "Input/output error");
        EXPECT_EQ(got.lines, expected);
        EXPECT_EQ(got.fresh, bytes.substr(0, fail_at));
        EXPECT_EQ(got.long_line_pending, fail_at - whole > MAX_LINE);
        EXPECT_FALSE(disk.Log().after_failure);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
