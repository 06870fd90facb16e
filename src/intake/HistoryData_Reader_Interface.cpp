// SPDX-License-Identifier: Apache-2.0
// Loading the six payment files.
#include "intake/HistoryData_Reader_Interface.h"

#include <span>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Sha256.h"
#include "platform/Window_Reader.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"

Byte_Sink* Payment_Byte_Taps[PAYMENT_FILE_COUNT] = {};

namespace {

// Takes a payment file's size and SHA-256 from the bytes the loader parsed.
class Digest_Sink : public Byte_Sink {
 public:
  void Take(const char* data, size_t n) override {
    sha_.Update(data, n);
    size_ += static_cast<long long>(n);
  }
  long long Size() const { return size_; }
  std::string Hex_Digest() { return sha_.Hex_Digest(); }

 private:
  Sha256 sha_;
  long long size_ = 0;
};

// Sets the last tags from the list of file i, just loaded.
void Take_Last_Tag(int i, bool* metro_seen) {
  History_Node* last = Prev(Payment_Tailer(i));
  if (last == Payment_Header(i)) return;  // an empty list has no last tag
  if (i == BUS_LIST) {
    bus_LastTag = last->tag;
  } else if (!*metro_seen || last->tag > metro_LastTag) {
    metro_LastTag = last->tag;
    *metro_seen = true;
  }
}

// Counts the odd lines of payment file `file` as its warnings, and shows the first
// WARNING_LINES_KEPT of each kind on stderr as the rejected lines are shown.
class File_Warnings : public Oddity_Sink {
 public:
  explicit File_Warnings(int file) : file_(file) {}

  void Note(Line_Oddity oddity, long long line, const char* text, size_t len) override {
    Warning_Kind kind = Kind_Of(oddity);
    Add_Warning(file_, kind, line, text, len);
    if (Counts.warnings[file_][kind].count <= WARNING_LINES_KEPT) {
      Diagnose(Line_Message(PAYMENT_FILES[file_], line, Warning_Kind_Name(kind), text, len));
    }
  }

  // Writes one closing line on stderr for each kind of which more lines came than were shown.
  void Close() const {
    for (int k = 0; k < WARNING_KIND_COUNT; ++k) {
      long long count = Counts.warnings[file_][k].count;
      if (count <= WARNING_LINES_KEPT) continue;
      Diagnose(std::string(PAYMENT_FILES[file_]) + ": " +
               Warning_Kind_Name(static_cast<Warning_Kind>(k)) + ": " +
               std::to_string(count - WARNING_LINES_KEPT) + " more lines not shown (" +
               std::to_string(count) + " in all)");
    }
  }

 private:
  static Warning_Kind Kind_Of(Line_Oddity oddity) {
    switch (oddity) {
      case ODD_NUMBER_FIELD_OTHER_CHARS:
        return WARN_NUMBER_FIELD_OTHER_CHARS;
      case ODD_CARD_ID_ENDS_IN_CR:
        return WARN_CARD_ID_ENDS_IN_CR;
      case ODD_BYTE_ORDER_MARK:
        return WARN_BYTE_ORDER_MARK;
      case ODD_HEADER_LIKE_LINE:
        break;
    }
    return WARN_HEADER_LIKE_LINE;
  }

  int file_;
};

// Loads payment file i into its list, its bytes going to its digest and tap as they are parsed,
// and keeps the digest. Throws Run_Failure when the file exists but cannot be loaded whole.
void Load_Payment_File(int i) {
  std::string error;
  File_Warnings warnings(i);
  Digest_Sink digest;
  Byte_Sink* sinks[2] = {&digest, Payment_Byte_Taps[i]};
  Load_Result result = Load_History_File(PAYMENT_FILES[i], Payment_Tailer(i),
                                         &Counts.payment_files[i], &Counts.rejected, &warnings,
                                         &error, std::span(sinks, sinks[1] != nullptr ? 2 : 1));
  warnings.Close();
  // Only a file that does not exist counts as empty; one that exists but cannot be read would
  // settle its payments as never made, and one that changed while it was read has no one state
  // that its records and its digest both describe.
  if (result == LOAD_MISSING) {
    Diagnose(error + "; read as empty");
    Add_Warning(i, WARN_FILE_MISSING, 0);
    return;
  }
  if (result != LOAD_DONE) Fail_Run(error + "; no result is written");
  File_Digest& d = Counts.digests[i];
  d.present = true;
  d.size = digest.Size();
  d.sha256 = digest.Hex_Digest();
}

}  // namespace

void HistoryData_Reader_Interface() {
  bool metro_seen = false;  // a non-empty metro list has given its last tag
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    Load_Payment_File(i);
    Take_Last_Tag(i, &metro_seen);
  }
  // The loading's windows were reused from file to file, and node memory may have been set aside
  // for more records than came; extraction needs that memory more.
  Free_Kept_Windows();
  Release_Unbegun_Chunks();
}
