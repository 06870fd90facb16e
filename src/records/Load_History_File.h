// SPDX-License-Identifier: Apache-2.0
// Loads one history file into the end of a record list, one record per valid line, and tells the
// caller of the lines it left out and of the odd lines it loaded.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/Big_Array.h"
#include "platform/Byte_Sink.h"
#include "records/History_Node.h"
#include "records/Load_Outcome.h"

// Reads path, in windows of whole lines parsed in pieces on the worker pool
// (Load_History_Pieces.h), as if line by line: a valid line becomes a record appended before
// tailer; a blank line or a line of delimiters only is skipped silently; any other line that yields
// no record is appended to *rejected, and the first REJECTED_LINES_SHOWN of each reason are
// reported on stderr with their number, reason and visible text, then one line with the count of
// the rest (path must outlive *rejected: it is kept there as given). Each odd line goes to
// *oddities, unless it is null. Fills *counts. On failure *error holds the file name and the
// system's reason, and neither *counts nor *rejected describes any line of the file (*oddities may
// have been told of some). A list filled from empty gets its runs recorded (List_Runs.h).
// Each of sinks takes every byte of the file, once, in order, on the pool beside the parsing, so
// that what they see is what was parsed. The file must be as it was opened once its last byte is
// read (Window_Reader::Unchanged): otherwise the result is LOAD_CHANGED, as a failed read is
// LOAD_READ_FAILED, with "PATH: changed while it was read" in *error.
Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              Rejected_Lines* rejected, Oddity_Sink* oddities, std::string* error,
                              std::span<Byte_Sink* const> sinks = {});

// Keeps aside the two window buffers Load_History_File reads into when a file of largest_bytes
// fills them, unless large enough ones are kept already, and returns their memory, so that it can
// be faulted in ahead of the reads. Sets none aside for smaller files, whose windows stay small.
// Throws std::bad_alloc when memory is short.
std::vector<Memory_Span> Set_Aside_Load_Windows(unsigned long long largest_bytes);
