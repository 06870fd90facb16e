// SPDX-License-Identifier: Apache-2.0
// The windows of Load_History_File, internal to records/: the file is read on the calling thread
// in windows of whole lines, each window is cut at line feeds into pieces, the pieces are parsed
// on the worker pool, and the caller then reports their rejected and odd lines and links their
// records in file order, as a line-by-line read would.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/Byte_Sink.h"
#include "platform/Diagnostics.h"
#include "records/Card_Key.h"
#include "records/History_Node.h"
#include "records/List_Runs.h"
#include "records/Load_Outcome.h"
#include "records/Parse_Line.h"

// The records of one run the loader records for a list it filled from empty.
constexpr size_t RUN_RECORDS = 65536;

class Window_Reader;

// What the loading of one file keeps from window to window.
struct Load_State {
  const char* path;
  History_Node* tailer;
  File_Counts* counts;
  Rejected_Lines* rejected;
  Oddity_Sink* oddities;
  std::span<Byte_Sink* const> sinks;  // take every byte of the file, in order
  std::vector<Record_Run> runs;       // of the records loaded so far
};

// Bytes of a window.
struct Byte_Span {
  const char* data;
  size_t size;
};

// Loads one window's whole lines, [data, data + lines_end), at the end of the list: parses them
// on the pool while the state's sinks take the window's fresh bytes (those its Fill read), then
// reports their rejected and odd lines, links their records and adds their counts. When next is
// given, the calling thread reads the next window with it meanwhile.
void Load_Window(Load_State* state, const char* data, size_t lines_end, Byte_Span fresh,
                 Window_Reader* next);

// Returns the header of the batch list whose last node is before when that list is empty (before
// is then its header), else null.
const History_Node* Header_If_Empty(const History_Node* before);

// The reason given for a line longer than a line may be.
constexpr char TOO_LONG_REASON[] = "line longer than 99 characters";

// Returns true when a line, the first of its file, starts with a UTF-8 byte-order mark.
inline bool Starts_With_Byte_Order_Mark(const char* text, size_t len) {
  return len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
}

// Calls note(kind) for each thing that is odd about a line that gave node, whose number fields
// had the given form: a number-field kind, then a card id that ends in a carriage return.
template <typename Note>
inline void For_Each_Record_Oddity(const History_Node* node, Number_Form form, Note note) {
  if (form != NUMBERS_PLAIN) {
    note(form == NUMBERS_NO_DIGIT ? ODD_HEADER_LIKE_LINE : ODD_NUMBER_FIELD_OTHER_CHARS);
  }
  if (Card_Id_Ends_In_CR(node)) note(ODD_CARD_ID_ENDS_IN_CR);
}

// Keeps a rejected line, with its visible text, in *rejected, and reports it on stderr when it is
// one of the first REJECTED_LINES_SHOWN of its reason in its file.
inline void Reject_Line(Rejected_Lines* rejected, const char* path, long long line,
                        const char* reason, const char* text, size_t len) {
  auto& of_file = rejected->of_file;
  size_t k = 0;
  while (k < of_file.size() && std::strcmp(of_file[k].first, reason) != 0) ++k;
  if (k == of_file.size()) of_file.emplace_back(reason, 0);
  if (++of_file[k].second <= REJECTED_LINES_SHOWN) {
    Diagnose(Line_Message(path, line, reason, text, len));
  }
  size_t at = rejected->texts.size();
  rejected->texts += Visible(text, len);
  rejected->lines.push_back({path, line, reason, at, rejected->texts.size() - at});
}
