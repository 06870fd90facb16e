// SPDX-License-Identifier: Apache-2.0
// Reading a history file into its list, window by window.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Load_History_File.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/Diagnostics.h"
#include "platform/Window_Reader.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Load_History_Pieces.h"
#include "records/Parse_Line.h"

namespace {

constexpr size_t READ_BYTES = size_t{1} << 20;  // Line_Reader's reads
constexpr size_t WINDOW_READS = 4;
constexpr size_t MAX_LINE = LINE_CAPACITY - 1;

// Writes one closing line on stderr for each reason that rejected more lines than were shown.
void Count_Lines_Not_Shown(const char* path, const Rejected_Lines& rejected) {
  for (const auto& [reason, count] : rejected.of_file) {
    if (count <= REJECTED_LINES_SHOWN) continue;
    Diagnose(std::string(path) + ": " + reason + ": " +
             std::to_string(count - REJECTED_LINES_SHOWN) + " more lines not shown (" +
             std::to_string(count) + " in all)");
  }
}

}  // namespace

std::vector<Memory_Span> Set_Aside_Load_Windows(unsigned long long largest_bytes) {
  size_t reads = One_Piece() ? 1 : WINDOW_READS;
  if (largest_bytes < reads * READ_BYTES) return {};
  return Set_Aside_Windows(MAX_LINE, READ_BYTES, reads);
}

namespace {

// Takes the records a failed load linked out of the list again and forgets its lines.
void Undo_Load(History_Node* before, History_Node* tailer, File_Counts* counts,
               Rejected_Lines* rejected, size_t rejected_before, size_t texts_before) {
  for (History_Node* p = Next(before); p != tailer;) p = Del(p);
  rejected->lines.resize(rejected_before);
  rejected->texts.resize(texts_before);
  *counts = File_Counts{};
  rejected->of_file.clear();
}

}  // namespace

Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              Rejected_Lines* rejected, Oddity_Sink* oddities, std::string* error,
                              std::span<Byte_Sink* const> sinks) {
  *counts = File_Counts{};
  rejected->of_file.clear();
  // One piece parses a window once it is read, so a larger window would only touch more memory.
  auto reader =
      std::make_unique<Window_Reader>(MAX_LINE, READ_BYTES, One_Piece() ? 1 : WINDOW_READS);
  if (!reader->Open(path)) {
    *error = std::string(path) + ": cannot be opened: " + reader->Error();
    return reader->Missing() ? LOAD_MISSING : LOAD_NOT_OPENED;
  }
  History_Node* before = Prev(tailer);
  // Records added to a list that held some make its recorded runs stale; an empty batch list has
  // none that could be, and gets its runs below, so the runs of the lists loaded before it stay.
  if (Header_If_Empty(before) == nullptr) ++List_Edits;
  size_t rejected_before = rejected->lines.size();
  size_t texts_before = rejected->texts.size();
  Load_State state{path, tailer, counts, rejected, oddities, sinks, {}};
  reader->Fill();
  for (;;) {
    bool last = reader->At_End() || reader->Failed();
    Byte_Span fresh{reader->Data() + reader->Fresh_Begin(),
                    reader->Fresh_End() - reader->Fresh_Begin()};
    Load_Window(&state, reader->Data(), reader->Lines_End(), fresh, last ? nullptr : reader.get());
    if (last) break;
  }
  if (reader->Failed()) {
    long long line = counts->lines_read + (reader->Long_Line_Pending() ? 1 : 0);
    *error = std::string(path) + ": read failed after line " + std::to_string(line) + ": " +
             reader->Error();
    Undo_Load(before, tailer, counts, rejected, rejected_before, texts_before);
    return LOAD_READ_FAILED;
  }
  if (!reader->Unchanged()) {
    *error = std::string(path) + ": " + reader->Error();
    Undo_Load(before, tailer, counts, rejected, rejected_before, texts_before);
    return LOAD_CHANGED;
  }
  const History_Node* header = Header_If_Empty(before);
  if (header != nullptr && !state.runs.empty()) Set_List_Runs(header, std::move(state.runs));
  Count_Lines_Not_Shown(path, *rejected);
  rejected->of_file.clear();
  return LOAD_DONE;
}
