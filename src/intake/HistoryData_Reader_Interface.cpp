// SPDX-License-Identifier: Apache-2.0
// Loading the six payment files.
#include "intake/HistoryData_Reader_Interface.h"

#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/Payment_Digests.h"
#include "platform/Counting_Disk.h"
#include "platform/Diagnostics.h"
#include "platform/Window_Reader.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"

Byte_Sink* Payment_Byte_Taps[PAYMENT_FILE_COUNT] = {};

namespace {

// Puts a byte-counting disk over The_Disk while the files load, and the old one back after.
class Counted_Loading {
 public:
  Counted_Loading() : saved_(The_Disk), counting_(The_Disk) { The_Disk = &counting_; }
  ~Counted_Loading() { The_Disk = saved_; }
  Counted_Loading(const Counted_Loading&) = delete;
  Counted_Loading& operator=(const Counted_Loading&) = delete;
  Counting_Disk* Counter() { return &counting_; }

 private:
  Disk* saved_;
  Counting_Disk counting_;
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

// Notes a missing file, and a file whose digest saw other bytes than the loader, as warnings.
void Check_Digests(const bool loaded[PAYMENT_FILE_COUNT],
                   const long long loaded_bytes[PAYMENT_FILE_COUNT]) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    File_Digest& d = Counts.digests[i];
    if (!loaded[i] && !d.present) {
      Add_Warning(i, WARN_FILE_MISSING, 0);
    } else if (loaded[i] != d.present || loaded_bytes[i] != d.size) {
      d.changed = true;
      Add_Warning(i, WARN_FILE_CHANGED, 0);
    }
  }
}

}  // namespace

void HistoryData_Reader_Interface() {
  // The digest thread reads the files through the disk itself, never through The_Disk, which the
  // loading below replaces for a while.
  Digest_Thread digests(The_Disk);
  Counted_Loading counted;
  bool loaded[PAYMENT_FILE_COUNT];
  long long loaded_bytes[PAYMENT_FILE_COUNT];
  bool metro_seen = false;  // a non-empty metro list has given its last tag
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    std::string error;
    counted.Counter()->Reset();
    File_Warnings warnings(i);
    Load_Result result =
        Load_History_File(PAYMENT_FILES[i], Payment_Tailer(i), &Counts.payment_files[i],
                          &Counts.rejected, &warnings, &error);
    warnings.Close();
    // Only a file that does not exist counts as empty; one that exists but cannot be read would
    // settle its payments as never made.
    if (result == LOAD_MISSING) Diagnose(error + "; read as empty");
    if (result == LOAD_NOT_OPENED || result == LOAD_READ_FAILED) {
      Fail_Run(error + "; no result is written");
    }
    loaded[i] = result != LOAD_MISSING;
    loaded_bytes[i] = counted.Counter()->Bytes_Read();
    Take_Last_Tag(i, &metro_seen);
  }
  // The loading's windows were reused from file to file, and node memory may have been set aside
  // for more records than came; extraction needs that memory more.
  Free_Kept_Windows();
  Release_Unbegun_Chunks();
  digests.Join(Counts.digests.data());
  Check_Digests(loaded, loaded_bytes);
}
