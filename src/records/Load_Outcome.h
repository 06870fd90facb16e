// SPDX-License-Identifier: Apache-2.0
// What loading a history file tells its caller: how it went, the counts of its lines, the lines
// it left out and the odd lines it loaded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Counts for one history file as it was loaded.
struct File_Counts {
  long long lines_read = 0;
  long long records_loaded = 0;
  long long blank_lines = 0;
  long long lines_rejected = 0;
};

// A line left out of the batch. The file name and the reason are static texts; the line's text,
// made visible, lies at [text_at, text_at + text_len) of its Rejected_Lines' texts, so that
// millions of rejected lines cost no allocation each.
struct Rejected_Line {
  const char* file;
  long long line;
  const char* reason;
  size_t text_at;
  size_t text_len;
};

// The lines of one file and reason shown on stderr; the rest are counted in one closing line.
constexpr long long REJECTED_LINES_SHOWN = 5;

// The lines a run left out, and their visible texts end to end in one growing string.
struct Rejected_Lines {
  std::vector<Rejected_Line> lines;
  std::string texts;
  // The file being loaded: how many lines each reason rejected so far (reasons are few).
  std::vector<std::pair<const char*, long long>> of_file;
};

// Returns the visible text of r, one of the lines of rejected.
inline std::string_view Rejected_Text(const Rejected_Lines& rejected, const Rejected_Line& r) {
  return std::string_view(rejected.texts).substr(r.text_at, r.text_len);
}

// The odd lines that still give a record. A line gives at most one of the two number-field kinds
// (a header-like line is not also a number field with other characters); the card id and the
// byte-order mark are told besides.
enum Line_Oddity {
  ODD_NUMBER_FIELD_OTHER_CHARS,  // a number field holds more than a sign and digits
  ODD_CARD_ID_ENDS_IN_CR,        // the card id's last byte is a carriage return (a CR LF file)
  ODD_BYTE_ORDER_MARK,           // the file starts with EF BB BF (line 1, whatever it gives)
  ODD_HEADER_LIKE_LINE,          // no number field holds a digit
};

// Where Load_History_File sends each odd line, with its number and its text without the line
// feed (valid only during the call).
class Oddity_Sink {
 public:
  virtual void Note(Line_Oddity kind, long long line, const char* text, size_t len) = 0;

 protected:
  ~Oddity_Sink() = default;
};

enum Load_Result {
  LOAD_DONE,         // every line was read; rejected lines were reported
  LOAD_MISSING,      // the file does not exist; the list is unchanged
  LOAD_NOT_OPENED,   // the file exists but could not be opened, or is not a regular file
  LOAD_READ_FAILED,  // a read failed part way; the records it gave were taken out again
  LOAD_CHANGED,      // the file changed while it was read; its records were taken out again
};
