// Loads one history file into the end of a record list, one record per valid line.
#pragma once

#include <string>

#include "control/Batch_State.h"
#include "records/History_Node.h"

enum Load_Result {
  LOAD_DONE,         // every line was read; rejected lines were reported
  LOAD_MISSING,      // the file does not exist; the list is unchanged
  LOAD_NOT_OPENED,   // the file exists but could not be opened, or is not a regular file
  LOAD_READ_FAILED,  // a read failed part way; the records it gave were taken out again
};

// Reads path line by line: a valid line becomes a record appended before tailer; a blank line or
// a line of delimiters only is skipped silently; any other line that yields no record is reported
// on stderr with its number and reason and noted in Counts.rejected (path must outlive the run:
// it is kept there as given). Fills *counts. On failure
// *error holds the file name and the system's reason, and *counts describes no record.
Load_Result Load_History_File(const char* path, History_Node* tailer, File_Counts* counts,
                              std::string* error);
