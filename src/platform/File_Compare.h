// SPDX-License-Identifier: Apache-2.0
// Compares a file on a disk with the text it should hold, line by line, reading it in large
// blocks so that a file of any size costs one buffer; and reads a small file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Disk.h"

// A line is the bytes up to and including a line feed, or the bytes after the last line feed.
struct Line_Comparison {
  bool same = false;
  // The 1-based number of the first line that differs; 0 when the lines of one are the first
  // lines of the other (lines added or taken away at the end): the counts then say the rest.
  long long first_differing_line = 0;
  long long lines_found = 0;     // lines in the file
  long long lines_expected = 0;  // lines in the text
};

enum File_Outcome {
  FILE_DONE,     // the file was read through
  FILE_MISSING,  // it does not exist
  FILE_FAILED,   // it exists but cannot be opened or read, or is not a regular file; see *error
};

// Compares the file path on disk with expected into *comparison. On FILE_FAILED, *error holds
// "PATH: reason".
File_Outcome Compare_File_Lines(Disk* disk, const std::string& path, const std::string& expected,
                                Line_Comparison* comparison, std::string* error);

// Reads the file path on disk into *text, as Compare_File_Lines reads it: the whole file, or its
// first `limit` bytes when it is longer.
File_Outcome Read_Whole_File(Disk* disk, const std::string& path, std::string* text,
                             std::string* error, size_t limit = SIZE_MAX);
