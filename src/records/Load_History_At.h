// SPDX-License-Identifier: Apache-2.0
// Loads a history file that is already open with positional reads on the worker pool: each window
// of the file is read in parts at fixed offsets (every 64 KiB) at once, then parsed in pieces as
// Load_History_File parses its windows.
#pragma once

#include <string>

#include "platform/Disk.h"
#include "records/History_Node.h"
#include "records/Load_Outcome.h"

// Loads the first size bytes of file, named path, into the end of the list before tailer, as
// Load_History_File loads a file (the same records, rejected lines, messages and counts). Every
// read starts at a multiple of 64 KiB (of a test's piece limit) or where a short read stopped,
// whatever the thread count. When a read fails, or the
// file ends before size bytes, returns LOAD_READ_FAILED with *error "PATH: read failed at byte N:
// REASON", N being the offset the lowest failed read started at (REASON "the file ended" for an
// early end), and leaves the list, *counts and *rejected as they were before the call.
Load_Result Load_History_At(Read_File* file, const char* path, long long size, History_Node* tailer,
                            File_Counts* counts, Rejected_Lines* rejected, std::string* error);
