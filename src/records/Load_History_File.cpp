// Reading a history file into its list.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Load_History_File.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Line_Reader.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Load_History_Pieces.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"

static_assert(LINE_PADDING <= LINE_READER_SLACK, "lines from the reader can be parsed padded");

namespace {

// Tells *oddities of what is odd about a line that gave node: its number fields' form and a card
// id that ends in a carriage return.
inline void Note_Record(Oddity_Sink* oddities, long long line, const char* text, size_t len,
                        const History_Node* node, Number_Form form) {
  if (form != NUMBERS_PLAIN) {
    oddities->Note(form == NUMBERS_NO_DIGIT ? ODD_HEADER_LIKE_LINE : ODD_NUMBER_FIELD_OTHER_CHARS,
                   line, text, len);
  }
  // A record's card id has one byte at least.
  if (node->card_id[Card_Id_Length(node) - 1] == '\r') {
    oddities->Note(ODD_CARD_ID_ENDS_IN_CR, line, text, len);
  }
}

// Tells *oddities when the first line of a file starts with a UTF-8 byte-order mark.
void Check_Byte_Order_Mark(Oddity_Sink* oddities, const char* text, size_t len) {
  if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    oddities->Note(ODD_BYTE_ORDER_MARK, 1, text, len);
  }
}

}  // namespace

Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              Rejected_Lines* rejected, Oddity_Sink* oddities, std::string* error) {
  if (Thread_Count() > 1) {
    return Load_History_Pieces(path, tailer, counts, rejected, oddities, error);
  }
  *counts = File_Counts{};
  Line_Reader reader(LINE_CAPACITY - 1);
  if (!reader.Open(path)) {
    *error = std::string(path) + ": cannot be opened: " + reader.Error();
    return reader.Missing() ? LOAD_MISSING : LOAD_NOT_OPENED;
  }
  History_Node* before = Prev(tailer);
  size_t rejected_before = rejected->lines.size();
  size_t texts_before = rejected->texts.size();
  // A list filled from empty gets its runs recorded, of at most Piece_Size(RUN_RECORDS) records.
  const History_Node* header = Header_If_Empty(before);
  auto run_records = static_cast<long long>(Piece_Size(RUN_RECORDS));
  std::vector<Record_Run> runs;
  History_Node* node = New_Node();
  const char* text;
  size_t len;
  Line_Status status;
  while ((status = reader.Next(&text, &len)) != LINE_END && status != LINE_FAILED) {
    ++counts->lines_read;
    if (counts->lines_read == 1 && oddities != nullptr) Check_Byte_Order_Mark(oddities, text, len);
    if (status == LINE_TOO_LONG) {
      ++counts->lines_rejected;
      Reject_Line(rejected, path, reader.Line_Number(), "line longer than 99 characters", text,
                  len);
      continue;
    }
    Number_Form form;
    Parse_Status parsed = Parse_Line_Padded(text, len, node, &form);
    if (parsed == PARSE_OK) {
      Append(tailer, node);
      if (header != nullptr && counts->records_loaded % run_records == 0) runs.push_back({node, 0});
      if (header != nullptr) ++runs.back().count;
      ++counts->records_loaded;
      if (oddities != nullptr) Note_Record(oddities, reader.Line_Number(), text, len, node, form);
      node = New_Node();
    } else if (parsed == PARSE_BLANK) {
      ++counts->blank_lines;
    } else {
      ++counts->lines_rejected;
      Reject_Line(rejected, path, reader.Line_Number(), Parse_Reason(parsed), text, len);
    }
  }
  Release_Node(node);
  if (status == LINE_FAILED) {
    *error = std::string(path) + ": read failed after line " +
             std::to_string(reader.Line_Number()) + ": " + reader.Error();
    for (History_Node* p = Next(before); p != tailer;) p = Del(p);
    rejected->lines.resize(rejected_before);
    rejected->texts.resize(texts_before);
    *counts = File_Counts{};
    return LOAD_READ_FAILED;
  }
  if (!runs.empty()) Set_List_Runs(header, std::move(runs));
  return LOAD_DONE;
}
