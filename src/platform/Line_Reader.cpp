// SPDX-License-Identifier: Apache-2.0
// Buffered line splitting with the line capacity rule: a line that does not fit is skipped whole.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "platform/Line_Reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Returns the first line feed among the n bytes at p, or null when there is none. A history line
// is short, so the first LINE_READER_SLACK bytes are searched with vector compares, which may read
// up to 15 bytes past the n (the slack holds them), before a library search of the rest.
inline const char* Find_Line_Feed(const char* p, size_t n) {
#if defined(__SSE2__)
  static_assert(LINE_READER_SLACK % 16 == 0 && LINE_READER_SLACK >= 16);
  for (size_t at = 0; at < n && at < LINE_READER_SLACK; at += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
    if (mask != 0) {
      size_t lf = at + static_cast<size_t>(__builtin_ctz(mask));
      return lf < n ? p + lf : nullptr;
    }
  }
  if (n <= LINE_READER_SLACK) return nullptr;
  return static_cast<const char*>(std::memchr(p + LINE_READER_SLACK, '\n', n - LINE_READER_SLACK));
#else
  return static_cast<const char*>(std::memchr(p, '\n', n));
#endif
}

}  // namespace

Line_Reader::Line_Reader(size_t max_line, size_t buffer_size)
    : max_line_(max_line),
      capacity_(buffer_size < 2 * max_line + 2 ? 2 * max_line + 2 : buffer_size),
      buffer_(capacity_ + LINE_READER_SLACK) {}

bool Line_Reader::Open(const std::string& path) {
  file_ = Open_Regular_Read(path, &error_, &missing_);
  return file_ != nullptr;
}

bool Line_Reader::Refill() {
  if (eof_ || failed_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return Read_More();
}

bool Line_Reader::Read_More() {
  long long got = file_->Read(buffer_.data() + end_, capacity_ - end_, &error_);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

Line_Status Line_Reader::Next(const char** text, size_t* len) {
  if (failed_) return LINE_FAILED;
  for (;;) {
    char* start = buffer_.data() + begin_;
    size_t avail = end_ - begin_;
    const char* lf = Find_Line_Feed(start, avail);
    if (lf != nullptr) {
      size_t n = static_cast<size_t>(lf - start);
      begin_ += n + 1;
      ++line_number_;
      *text = start;
      *len = n + 1 > max_line_ ? max_line_ : n;
      return n + 1 > max_line_ ? LINE_TOO_LONG : LINE_READ;
    }
    if (avail > max_line_) break;  // already too long: skip to its line feed below
    if (!Refill()) {
      if (failed_) return LINE_FAILED;
      if (begin_ == end_) return LINE_END;
      // The last line, ended by the end of the file.
      size_t n = end_ - begin_;
      *text = buffer_.data() + begin_;
      *len = n;
      begin_ = end_;
      ++line_number_;
      return LINE_READ;
    }
  }
  // A line longer than the capacity: keep its start for the diagnostic and drop the rest.
  ++line_number_;
  begin_ += max_line_;
  std::memmove(buffer_.data(), buffer_.data() + begin_ - max_line_, max_line_);
  size_t keep_end = max_line_;
  std::memmove(buffer_.data() + keep_end, buffer_.data() + begin_, end_ - begin_);
  end_ = keep_end + (end_ - begin_);
  begin_ = keep_end;
  for (;;) {
    auto* lf = static_cast<char*>(std::memchr(buffer_.data() + begin_, '\n', end_ - begin_));
    if (lf != nullptr) {
      begin_ = static_cast<size_t>(lf - buffer_.data()) + 1;
      break;
    }
    end_ = begin_ = keep_end;
    if (eof_ || !Read_More()) {
      if (failed_) return LINE_FAILED;
      break;
    }
  }
  *text = buffer_.data();
  *len = max_line_;
  // The kept start now occupies the front; unread bytes follow from begin_.
  return LINE_TOO_LONG;
}
