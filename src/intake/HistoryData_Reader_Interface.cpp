// SPDX-License-Identifier: Apache-2.0
// Loading the six payment files.
#include "intake/HistoryData_Reader_Interface.h"

#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Sha256.h"
#include "platform/Sink_Lane.h"
#include "platform/Window_Reader.h"
#include "platform/Worker_Pool.h"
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

// The lanes' chunks: 32 of 1 MiB at most, a few windows of the loader.
constexpr size_t LANE_CHUNK_BYTES = size_t{1} << 20;
constexpr int LANE_CHUNKS = 32;

// Where the bytes of each payment file go as it is loaded: its digest and its tap, taken beside
// the parsing, inline on one thread, else on a lane of its own (so that one file's digest goes on
// while the next file loads).
class Payment_Sinks {
 public:
  Payment_Sinks() : pool_(LANE_CHUNK_BYTES, LANE_CHUNKS) {}

  // Returns the sinks the loader of file i hands its bytes to.
  std::span<Byte_Sink* const> For_File(int i) {
    Byte_Sink** own = direct_[i];
    own[0] = &digests_[i];
    own[1] = Payment_Byte_Taps[i];
    std::span<Byte_Sink* const> direct(own, own[1] != nullptr ? 2 : 1);
    if (One_Piece()) return direct;
    lanes_[i] = std::make_unique<Sink_Lane>(&pool_);
    try {
      lanes_[i]->Start(direct);
    } catch (const std::system_error&) {
      lanes_[i].reset();  // no thread to be had: the sinks take the bytes inline
      return direct;
    }
    lane_sink_[i] = lanes_[i].get();
    return {&lane_sink_[i], 1};
  }
  // Waits for the lanes of the files up to `last`, in loading order, and rethrows the first
  // failure of their sinks: the one an inline sink would have thrown first.
  void Finish_Up_To(int last) {
    for (int i = 0; i <= last; ++i) {
      if (lanes_[i]) lanes_[i]->Finish();
    }
  }
  Digest_Sink& Digest(int i) { return digests_[i]; }

 private:
  Chunk_Pool pool_;  // outlives the lanes
  Digest_Sink digests_[PAYMENT_FILE_COUNT];
  Byte_Sink* direct_[PAYMENT_FILE_COUNT][2] = {};
  Byte_Sink* lane_sink_[PAYMENT_FILE_COUNT] = {};
  std::unique_ptr<Sink_Lane> lanes_[PAYMENT_FILE_COUNT];
};

// Loads payment file i into its list, its bytes going to sinks as they are parsed. Returns
// whether the file exists. Throws Run_Failure when it exists but cannot be loaded whole.
bool Load_Payment_File(int i, std::span<Byte_Sink* const> sinks) {
  std::string error;
  File_Warnings warnings(i);
  Load_Result result =
      Load_History_File(PAYMENT_FILES[i], Payment_Tailer(i), &Counts.payment_files[i],
                        &Counts.rejected, &warnings, &error, sinks);
  warnings.Close();
  // Only a file that does not exist counts as empty; one that exists but cannot be read would
  // settle its payments as never made, and one that changed while it was read has no one state
  // that its records and its digest both describe.
  if (result == LOAD_MISSING) {
    Diagnose(error + "; read as empty");
    Add_Warning(i, WARN_FILE_MISSING, 0);
    return false;
  }
  if (result != LOAD_DONE) Fail_Run(error + "; no result is written");
  return true;
}

}  // namespace

void HistoryData_Reader_Interface() {
  Payment_Sinks sinks;
  bool present[PAYMENT_FILE_COUNT];
  bool metro_seen = false;  // a non-empty metro list has given its last tag
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    try {
      present[i] = Load_Payment_File(i, sinks.For_File(i));
    } catch (...) {
      sinks.Finish_Up_To(i);  // a sink's failure in this file or before it comes first
      throw;
    }
    Take_Last_Tag(i, &metro_seen);
  }
  sinks.Finish_Up_To(PAYMENT_FILE_COUNT - 1);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (!present[i]) continue;
    File_Digest& d = Counts.digests[i];
    d.present = true;
    d.size = sinks.Digest(i).Size();
    d.sha256 = sinks.Digest(i).Hex_Digest();
  }
  // The loading's windows were reused from file to file, and node memory may have been set aside
  // for more records than came; extraction needs that memory more.
  Free_Kept_Windows();
  Release_Unbegun_Chunks();
}
