// The piece loader behind Load_History_File, internal to records/: the file is read on the calling
// thread in windows of whole lines, each window is cut at line feeds into pieces, the pieces are
// parsed on the worker pool, and the caller then reports their rejected and odd lines and links
// their records in file order. Gives exactly what the line-by-line loader gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "records/History_Node.h"
#include "records/List_Runs.h"
#include "records/Load_History_File.h"

// The records of one run the loader records for a list it filled from empty.
constexpr size_t RUN_RECORDS = 65536;

// Load_History_File on the worker pool; same contract.
Load_Result Load_History_Pieces(const char* path, History_Node* tailer, File_Counts* counts,
                                Rejected_Lines* rejected, Oddity_Sink* oddities,
                                std::string* error);

// Returns the header of the batch list whose last node is before when that list is empty (before
// is then its header), else null.
const History_Node* Header_If_Empty(const History_Node* before);

// Reports a rejected line on stderr and keeps it, with its visible text, in *rejected.
inline void Reject_Line(Rejected_Lines* rejected, const char* path, long long line,
                        const char* reason, const char* text, size_t len) {
  Diagnose(Line_Message(path, line, reason, text, len));
  size_t at = rejected->texts.size();
  rejected->texts += Visible(text, len);
  rejected->lines.push_back({path, line, reason, at, rejected->texts.size() - at});
}
