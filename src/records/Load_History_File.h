// Loads one history file into the end of a record list, one record per valid line.
#pragma once

#include <string>
#include <vector>

#include "records/History_Node.h"

// Counts for one history file as it was loaded.
struct File_Counts {
  long long lines_read = 0;
  long long records_loaded = 0;
  long long blank_lines = 0;
  long long lines_rejected = 0;
};

// A line left out of the batch. Both texts are static: a file name and a fixed reason, so that
// millions of rejected lines cost no allocation each.
struct Rejected_Line {
  const char* file;
  long long line;
  const char* reason;
};

enum Load_Result {
  LOAD_DONE,         // every line was read; rejected lines were reported
  LOAD_MISSING,      // the file does not exist; the list is unchanged
  LOAD_NOT_OPENED,   // the file exists but could not be opened, or is not a regular file
  LOAD_READ_FAILED,  // a read failed part way; the records it gave were taken out again
};

// Reads path line by line: a valid line becomes a record appended before tailer; a blank line or
// a line of delimiters only is skipped silently; any other line that yields no record is reported
// on stderr with its number and reason and appended to *rejected (path must outlive *rejected:
// it is kept there as given). Fills *counts. On failure *error holds the file name and the
// system's reason, and neither *counts nor *rejected describes any line of the file.
Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              std::vector<Rejected_Line>* rejected, std::string* error);
