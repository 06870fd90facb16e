// Reading a history file into its list.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Load_History_File.h"

#include <string>

#include "platform/Diagnostics.h"
#include "platform/Line_Reader.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"

static_assert(LINE_PADDING <= LINE_READER_SLACK, "lines from the reader can be parsed padded");

namespace {

// Reports a rejected line on stderr and keeps it in *rejected.
void Reject(std::vector<Rejected_Line>* rejected, const char* path, long long line,
            const char* reason, const char* text, size_t len) {
  Diagnose(Line_Message(path, line, reason, text, len));
  rejected->push_back({path, line, reason});
}

}  // namespace

Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              std::vector<Rejected_Line>* rejected, std::string* error) {
  *counts = File_Counts{};
  Line_Reader reader(LINE_CAPACITY - 1);
  if (!reader.Open(path)) {
    *error = std::string(path) + ": cannot be opened: " + reader.Error();
    return reader.Missing() ? LOAD_MISSING : LOAD_NOT_OPENED;
  }
  History_Node* before = Prev(tailer);
  size_t rejected_before = rejected->size();
  History_Node* node = New_Node();
  const char* text;
  size_t len;
  Line_Status status;
  while ((status = reader.Next(&text, &len)) != LINE_END && status != LINE_FAILED) {
    ++counts->lines_read;
    if (status == LINE_TOO_LONG) {
      ++counts->lines_rejected;
      Reject(rejected, path, reader.Line_Number(), "line longer than 99 characters", text, len);
      continue;
    }
    Parse_Status parsed = Parse_Line_Padded(text, len, node);
    if (parsed == PARSE_OK) {
      Append(tailer, node);
      ++counts->records_loaded;
      node = New_Node();
    } else if (parsed == PARSE_BLANK) {
      ++counts->blank_lines;
    } else {
      ++counts->lines_rejected;
      Reject(rejected, path, reader.Line_Number(), Parse_Reason(parsed), text, len);
    }
  }
  Release_Node(node);
  if (status == LINE_FAILED) {
    *error = std::string(path) + ": read failed after line " +
             std::to_string(reader.Line_Number()) + ": " + reader.Error();
    for (History_Node* p = Next(before); p != tailer;) p = Del(p);
    rejected->resize(rejected_before);
    *counts = File_Counts{};
    return LOAD_READ_FAILED;
  }
  return LOAD_DONE;
}
