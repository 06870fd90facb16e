// SPDX-License-Identifier: Apache-2.0
// Reads a history file as bytes, line by line, through large buffered reads. A line ends at a line
// feed or at the end of the file; a carriage return stays part of the line.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Disk.h"

enum Line_Status {
  LINE_READ,      // a line within the capacity
  LINE_TOO_LONG,  // a longer line, skipped whole; its start is given for the diagnostic
  LINE_END,       // no more lines
  LINE_FAILED,    // a read error; Error() says why
};

// Every line Next returns is followed in memory by at least this many readable bytes, so that a
// parser may read whole words past its end.
constexpr size_t LINE_READER_SLACK = 64;

class Line_Reader {
 public:
  // A line may hold at most max_line characters, its line feed included.
  explicit Line_Reader(size_t max_line, size_t buffer_size = size_t{1} << 20);
  // Opens path, which must be a regular file. Returns false with Error() set when it cannot be
  // opened; Missing() then says whether it does not exist.
  bool Open(const std::string& path);
  bool Missing() const { return missing_; }
  // Returns the status of the next line and, for LINE_READ and LINE_TOO_LONG, its text without the
  // line feed in *text and *len (for a long line, only its first characters). The text stays valid
  // until the next call, and at least LINE_READER_SLACK readable bytes follow it.
  Line_Status Next(const char** text, size_t* len);
  // Returns the 1-based number of the line Next returned last.
  long long Line_Number() const { return line_number_; }
  // Returns the system's reason for the failed open or read.
  const std::string& Error() const { return error_; }

 private:
  // Moves the unread bytes to the front and reads more. Returns false at end of file or error.
  bool Refill();
  // Reads more bytes after the unread ones. Returns false at end of file or on error.
  bool Read_More();

  size_t max_line_;
  std::unique_ptr<Read_File> file_;
  size_t capacity_;  // bytes of buffer_ that hold file data; the slack follows them
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool missing_ = false;
  long long line_number_ = 0;
  std::string error_;
};
