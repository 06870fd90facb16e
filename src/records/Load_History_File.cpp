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

Load_Result Load_Lines(const char* path, History_Node* tailer, File_Counts* counts,
                       Rejected_Lines* rejected, Oddity_Sink* oddities, std::string* error) {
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
  long long run_left = 0;  // records until the next run starts
  History_Node* node = New_Node();
  const char* text;
  size_t len;
  Line_Status status;
  while ((status = reader.Next(&text, &len)) != LINE_END && status != LINE_FAILED) {
    ++counts->lines_read;
    if (counts->lines_read == 1 && oddities != nullptr && Starts_With_Byte_Order_Mark(text, len)) {
      oddities->Note(ODD_BYTE_ORDER_MARK, 1, text, len);
    }
    if (status == LINE_TOO_LONG) {
      ++counts->lines_rejected;
      Reject_Line(rejected, path, reader.Line_Number(), TOO_LONG_REASON, text, len);
      continue;
    }
    Number_Form form;
    Parse_Status parsed = Parse_Line_Padded(text, len, node, &form);
    if (parsed == PARSE_OK) {
      Append(tailer, node);
      if (header != nullptr) {
        if (run_left-- == 0) {  // a countdown rather than a division per record
          runs.push_back({node, 0});
          run_left = run_records - 1;
        }
        ++runs.back().count;
      }
      ++counts->records_loaded;
      if (oddities != nullptr) {
        long long line = reader.Line_Number();
        For_Each_Record_Oddity(node, form,
                               [&](Line_Oddity kind) { oddities->Note(kind, line, text, len); });
      }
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

Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              Rejected_Lines* rejected, Oddity_Sink* oddities, std::string* error) {
  rejected->of_file.clear();
  Load_Result result = Thread_Count() > 1
                           ? Load_History_Pieces(path, tailer, counts, rejected, oddities, error)
                           : Load_Lines(path, tailer, counts, rejected, oddities, error);
  if (result == LOAD_DONE) Count_Lines_Not_Shown(path, *rejected);
  rejected->of_file.clear();
  return result;
}
