// SPDX-License-Identifier: Apache-2.0
// Loading an open history file window by window, each window's parts read at once on the pool.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Load_History_At.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Window_Reader.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Load_History_Pieces.h"
#include "records/Parse_Line.h"

namespace {

// A window is read in parts at fixed offsets of the file, one task each: PART_BYTES each, or the
// piece limit a test set. One piece reads windows of 16 parts (1 MiB, as the loader's window on one
// thread, so that the parse finds it in cache); more read 64 (4 MiB, 32 parse pieces).
constexpr size_t PART_BYTES = size_t{64} << 10;
constexpr size_t ONE_PIECE_PARTS = 16;
constexpr size_t WINDOW_PARTS = 64;
constexpr size_t MAX_LINE = LINE_CAPACITY - 1;

// One window's reads: `want` bytes of the file from file_at on, into the buffer after the carry
// (the unfinished line of the window before); the lowest offset at which a read failed, if any.
struct Window_Read {
  Read_File* file = nullptr;
  char* to = nullptr;
  long long file_at = 0;
  size_t want = 0;
  size_t part = 1;
  std::mutex lock;
  long long failed_at = -1;
  std::string reason;
};

// Reads part k (of part bytes) of the window, retrying a short read from where it stopped; on a
// failure keeps the offset the failed read started at, when it is the lowest so far, with its
// reason.
void Read_Part(Window_Read* w, size_t k) {
  size_t begin = k * w->part, end = std::min(begin + w->part, w->want);
  while (begin < end) {
    std::string err;
    long long at = w->file_at + static_cast<long long>(begin);
    long long got = w->file->Read_At(at, w->to + begin, end - begin, &err);
    if (got <= 0) {
      if (got == 0) err = "the file ended";
      std::lock_guard<std::mutex> hold(w->lock);
      if (w->failed_at < 0 || at < w->failed_at) {
        w->failed_at = at;
        w->reason = std::move(err);
      }
      return;
    }
    begin += static_cast<size_t>(got);
  }
}

// Reads want bytes of the file from byte at on into to, in parts of part bytes on the pool. Returns
// true, or false with the offset the lowest failed read started at in *failed_at and its reason in
// *reason.
bool Read_Window(Read_File* file, char* to, long long at, size_t want, size_t part,
                 long long* failed_at, std::string* reason) {
  Window_Read w;
  w.file = file;
  w.to = to;
  w.file_at = at;
  w.want = want;
  w.part = part;
  auto read = [&w](size_t k, int /*worker*/) { Read_Part(&w, k); };
  Run_Tasks((want + part - 1) / part, read);
  *failed_at = w.failed_at;
  *reason = std::move(w.reason);
  return w.failed_at < 0;
}

// Returns the end of the last line feed among the n bytes at p (the place after it), or null.
const char* After_Last_Line_Feed(const char* p, size_t n) {
  while (n > 0) {
    if (p[n - 1] == '\n') return p + n;
    --n;
  }
  return nullptr;
}

}  // namespace

Load_Result Load_History_At(Read_File* file, const char* path, long long size, History_Node* tailer,
                            File_Counts* counts, Rejected_Lines* rejected, std::string* error) {
  *counts = File_Counts{};
  rejected->of_file.clear();
  History_Node* before = Prev(tailer);
  // As Load_History_File: records added to a list that held some make its recorded runs stale.
  if (Header_If_Empty(before) == nullptr) ++List_Edits;
  size_t rejected_before = rejected->lines.size();
  size_t texts_before = rejected->texts.size();
  Load_State state{path, tailer, counts, rejected, nullptr, {}, {}};
  // Sizes fixed whatever the thread count, so that every read's offset is too.
  // The parts' offsets never depend on the thread count, so neither does a failed read's.
  size_t part = Piece_Size(PART_BYTES);
  size_t most = part * (One_Piece() ? ONE_PIECE_PARTS : WINDOW_PARTS);
  auto window = static_cast<size_t>(std::min(size, static_cast<long long>(most)));
  // Room for the carry (at most MAX_LINE + 1 bytes of an unfinished line), a window, the slack.
  std::unique_ptr<char[]> buffer(new char[MAX_LINE + 1 + window + WINDOW_SLACK]);
  char* data = buffer.get();
  long long at = 0, failed_at = 0;
  size_t carry = 0;
  for (;;) {
    auto want = static_cast<size_t>(std::min(static_cast<long long>(window), size - at));
    std::string reason;
    if (!Read_Window(file, data + carry, at, want, part, &failed_at, &reason)) {
      *error =
          std::string(path) + ": read failed at byte " + std::to_string(failed_at) + ": " + reason;
      for (History_Node* p = Next(before); p != tailer;) p = Del(p);
      rejected->lines.resize(rejected_before);
      rejected->texts.resize(texts_before);
      *counts = File_Counts{};
      rejected->of_file.clear();
      return LOAD_READ_FAILED;
    }
    at += static_cast<long long>(want);
    size_t fill = carry + want;
    bool last = at == size;
    // The carry holds no line feed: the window's whole lines end after its last one.
    const char* after = After_Last_Line_Feed(data + carry, want);
    size_t lines_end = last ? fill : after != nullptr ? static_cast<size_t>(after - data) : 0;
    std::memset(data + fill, 0, WINDOW_SLACK);
    Load_Window(&state, data, lines_end, {data + carry, want}, nullptr);
    if (last) break;
    // A line longer than a line may be keeps only enough of itself to be told too long.
    carry = std::min(fill - lines_end, MAX_LINE + 1);
    std::memmove(data, data + lines_end, carry);
  }
  const History_Node* header = Header_If_Empty(before);
  if (header != nullptr && !state.runs.empty()) Set_List_Runs(header, std::move(state.runs));
  Count_Lines_Not_Shown(path, *rejected);
  rejected->of_file.clear();
  return LOAD_DONE;
}
