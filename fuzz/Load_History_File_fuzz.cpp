// SPDX-License-Identifier: Apache-2.0
// Fuzzes Load_History_File on a file held in memory. Checks: no crash or undefined behaviour; the
// run finishes; every line is counted once as loaded, blank or rejected, and the line count is
// that of the input; every record has a card id of 1 to 9 bytes; the rejected lines' texts lie end
// to end; a byte-order mark is told exactly when the input starts with one, and no kind of odd
// line is told more often than records were loaded; the load on two threads in pieces of a few
// bytes gives the same records, counts, rejected lines and odd lines as the load on one thread.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Disk.h"
#include "platform/Worker_Pool.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/Load_History_File.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A disk with one file, "history.txt", whose content is the fuzzer's input, read in small pieces
// so that line splitting across reads is exercised.
class Memory_Read_File : public Read_File {
 public:
  Memory_Read_File(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  long long Read(char* buf, size_t n, std::string*) override {
    size_t piece = size_ - at_ < n ? size_ - at_ : n;
    if (piece > 37) piece = 37;
    std::memcpy(buf, data_ + at_, piece);
    at_ += piece;
    return static_cast<long long>(piece);
  }
  bool Check_Regular(std::string*) override { return true; }
  bool Identity(File_Identity* out, std::string*) override {
    out->size = static_cast<long long>(size_);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Memory_Disk : public Disk {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    *missing = path != "history.txt";
    if (*missing) {
      *err = "No such file or directory";
      return nullptr;
    }
    return std::make_unique<Memory_Read_File>(data, size);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string&, Write_Mode,
                                         std::string* err) override {
    *err = "Read-only file system";
    return nullptr;
  }
  bool Path_Identity(const std::string&, File_Identity* out, std::string*) override {
    out->size = static_cast<long long>(size);
    return true;
  }
};

// Counts the odd lines by kind, and checks that each comes with a line number in the file; keeps
// them in order, as kind, line and text.
struct Oddity_Count : Oddity_Sink {
  long long count[ODD_HEADER_LIKE_LINE + 1] = {};
  std::string told;
  void Note(Line_Oddity kind, long long line, const char* text, size_t len) override {
    Check(line >= 1);
    Check(kind != ODD_BYTE_ORDER_MARK || line == 1);
    ++count[kind];
    told += std::to_string(kind) + ' ' + std::to_string(line) + ' ' + std::string(text, len) + '\n';
  }
};

// Returns the records of a list as text, one line each.
std::string Records_Of(const History_Node* header, const History_Node* tailer) {
  std::string text;
  for (const History_Node* p = Next(header); p != tailer; p = Next(p)) {
    Check(Next(Prev(p)) == p);
    text += std::to_string(p->tag) + ',' + std::to_string(p->mode) + ',' + std::to_string(p->code) +
            ',' + std::to_string(Fee_Of(p)) + ',' + Card_Id_String(p) + '\n';
  }
  return text;
}

// Returns the rejected lines as text, one line each.
std::string Rejected_Of(const Rejected_Lines& rejected) {
  std::string text;
  for (const Rejected_Line& r : rejected.lines) {
    text += std::to_string(r.line) + ' ' + r.reason + ' ' +
            std::string(Rejected_Text(rejected, r)) + '\n';
  }
  return text;
}

// Loads the input on two threads, in pieces of a few bytes cut from the input's first byte, and
// checks it against what the load on one thread, each window one piece, gave.
void Check_Pieces(const File_Counts& counts, const std::string& records,
                  const std::string& rejected_text, const std::string& told, uint8_t first_byte) {
  static History_Node* header = nullptr;
  static History_Node* tailer = nullptr;
  if (header == nullptr) Init_List(&header, &tailer);
  Set_Thread_Count(2);
  Set_Piece_Limit(1 + first_byte % 16);
  File_Counts piece_counts;
  static Rejected_Lines rejected;
  rejected.lines.clear();
  rejected.texts.clear();
  Oddity_Count oddities;
  std::string error;
  Check(Load_History_File("history.txt", tailer, &piece_counts, &rejected, &oddities, &error) ==
        LOAD_DONE);
  Set_Piece_Limit(0);
  Set_Thread_Count(1);
  Check(piece_counts.lines_read == counts.lines_read);
  Check(piece_counts.records_loaded == counts.records_loaded);
  Check(piece_counts.blank_lines == counts.blank_lines);
  Check(piece_counts.lines_rejected == counts.lines_rejected);
  Check(Records_Of(header, tailer) == records);
  Check(Rejected_Of(rejected) == rejected_text);
  Check(oddities.told == told);
  for (History_Node* p = Next(header); p != tailer;) p = Del(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Memory_Disk disk;
  static History_Node* header = nullptr;
  static History_Node* tailer = nullptr;
  if (header == nullptr) Init_List(&header, &tailer);
  Set_Thread_Count(1);
  disk.data = data;
  disk.size = size;
  The_Disk = &disk;

  File_Counts counts;
  static Rejected_Lines rejected;
  rejected.lines.clear();
  rejected.texts.clear();
  Oddity_Count oddities;
  std::string error;
  Check(Load_History_File("history.txt", tailer, &counts, &rejected, &oddities, &error) ==
        LOAD_DONE);
  Check(static_cast<long long>(rejected.lines.size()) == counts.lines_rejected);
  size_t text_end = 0;
  for (const Rejected_Line& r : rejected.lines) {
    Check(r.text_at == text_end);
    text_end += r.text_len;
  }
  Check(text_end == rejected.texts.size());
  // A byte-order mark is told once, on line 1, exactly when the input starts with one.
  bool bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
  Check(oddities.count[ODD_BYTE_ORDER_MARK] == (bom ? 1 : 0));
  Check(oddities.count[ODD_NUMBER_FIELD_OTHER_CHARS] + oddities.count[ODD_HEADER_LIKE_LINE] <=
        counts.records_loaded);
  Check(oddities.count[ODD_CARD_ID_ENDS_IN_CR] <= counts.records_loaded);
  long long lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (size > 0 && data[size - 1] != '\n') ++lines;
  Check(counts.lines_read == lines);
  Check(counts.records_loaded + counts.blank_lines + counts.lines_rejected == lines);

  std::string list_text = Records_Of(header, tailer);
  long long records = 0;
  for (History_Node* p = Next(header); p != tailer;) {
    size_t card_len = Card_Id_String(p).size();
    Check(card_len >= 1 && card_len <= static_cast<size_t>(CARD_ID_MAX));
    ++records;
    p = Del(p);
  }
  Check(records == counts.records_loaded);
  if (size > 0) {
    Check_Pieces(counts, list_text, Rejected_Of(rejected), oddities.told, data[0]);
  }
  return 0;
}
