// SPDX-License-Identifier: Apache-2.0
// Reads a file in windows of whole lines, for a caller that splits each window into pieces and
// hands them to other threads. It issues exactly the reads Line_Reader issues on the same file
// (the same sizes, in the same order, and nothing after a failed read), so that a read failure
// falls after the same bytes and so after the same line, whichever reader is used.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Big_Array.h"
#include "platform/Disk.h"

// Frees the buffers that readers that ended keep for the next reader.
void Free_Kept_Windows();

// Keeps two buffers for the next readers, each large enough for every window of a reader made
// with these arguments, and returns those it allocated, so that they can be faulted in ahead of
// the reads. Throws std::bad_alloc when memory is short.
std::vector<Memory_Span> Set_Aside_Windows(size_t max_line, size_t read_size, size_t window_reads);

class Window_Reader {
 public:
  // A line may hold at most max_line characters, its line feed included, as for Line_Reader.
  // Each read asks for at most read_size bytes; a window holds one read at first, and up to
  // window_reads reads as the file goes on.
  Window_Reader(size_t max_line, size_t read_size, size_t window_reads);
  // Keeps its buffers for the next reader: loading file after file then touches one pair of
  // buffers instead of fresh memory for each file.
  ~Window_Reader();
  Window_Reader(const Window_Reader&) = delete;
  Window_Reader& operator=(const Window_Reader&) = delete;
  // Opens path, which must be a regular file, and takes its identity. Returns false with Error()
  // set when it cannot be opened or its identity cannot be taken; Missing() then says whether it
  // does not exist.
  bool Open(const std::string& path);
  bool Missing() const { return missing_; }

  // Reads the next window. Afterwards Data()[0, Lines_End()) holds whole lines, each ending in a
  // line feed, except that at the end of the file the last line may end without one; slack
  // readable bytes follow Lines_End(). A line longer than max_line keeps only its first
  // max_line + 1 bytes when it reaches past a window: enough to report it and to tell it is too
  // long. The window may hold no line (a long line that goes on). The window before stays as it
  // was until the next Fill, so that it can still be parsed while this one is read.
  void Fill();
  const char* Data() const { return buffer_[current_].get(); }
  size_t Lines_End() const { return lines_end_; }
  // The bytes the last Fill read from the file, Data()[Fresh_Begin(), Fresh_End()): every byte
  // of the file lies in the fresh bytes of exactly one window, in file order.
  size_t Fresh_Begin() const { return fresh_begin_; }
  size_t Fresh_End() const { return fill_; }
  // Whether the file has been read to its end, without failure.
  bool At_End() const { return eof_; }
  // Whether a read failed; the window then holds the lines read whole before it.
  bool Failed() const { return failed_; }
  // Whether, at a failed read, the unfinished line was already longer than max_line (such a line
  // counts as read when the read fails).
  bool Long_Line_Pending() const { return tail_ > max_line_; }
  // Returns the system's reason for the failed open or read, or for Unchanged's false.
  const std::string& Error() const { return error_; }
  // Called once the file has been read to its end: returns true when the file is as it was
  // opened, so that the bytes read are the whole of one state of it: the open file's identity
  // (device, inode, size and times) is the same as at the open, its name still leads to it, and
  // its size is the bytes read. Otherwise returns false with Error() set to "changed while it was
  // read", or to "cannot be checked once it was read: REASON" when a stat failed.
  bool Unchanged();

 private:
  size_t max_line_;
  size_t read_size_;
  size_t most_reads_;
  size_t capacity_;  // bytes of a window buffer that hold file data; the slack follows them
  // Two buffers, filled in turn: buffer_[current_] holds the window, the other the one before.
  std::unique_ptr<char[]> buffer_[2];
  size_t buffer_capacity_[2] = {0, 0};
  int current_ = 0;
  std::unique_ptr<Read_File> file_;
  std::string path_;
  File_Identity opened_;  // the file's identity at the open
  long long bytes_read_ = 0;
  size_t fresh_begin_ = 0;  // where the last Fill's reads began in the window
  size_t fill_ = 0;         // bytes of the window
  size_t lines_end_ = 0;    // the end of its whole lines
  size_t tail_ = 0;         // bytes read since the last line feed of the file
  bool eof_ = false;
  bool failed_ = false;
  bool missing_ = false;
  std::string error_;
};
