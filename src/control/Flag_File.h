// SPDX-License-Identifier: Apache-2.0
// The flag file "enable.txt" shared with the fare terminal: the terminal writes 1 to start a run,
// the program writes 1 when its wait ends and 0 when its results are complete.
#pragma once

#include <string>

// Reads one signed decimal integer from the start of the flag file as a formatted read does:
// leading white space skipped, an optional sign, one or more digits. Returns true and sets *value
// when an integer is read; returns false, leaving *value alone, when the file is missing,
// unreadable, not a regular file (never waited on) or does not begin with an integer. A value
// beyond the int range reads as a value other than 1.
bool Read_Flag(int* value);

// Returns the flag file's full path for messages (its name alone when the working directory cannot
// be told).
std::string Flag_Path();

// Replaces the flag file's content with the single character digit. Returns true on success;
// otherwise *error holds the file name and the reason.
bool Write_Flag(char digit, std::string* error);

// Checks, before the run waits, that the flag it will write is no link: a symbolic link, or a
// file with another name (a hard link), would fail the run only once its batch had begun, and
// take a settled day's results with it. Returns true unless the flag is such a link (a flag that
// is missing, or fails otherwise, is left to the writes); then false with "enable.txt: cannot be
// created: REASON" in *error.
bool Check_Flag_Name(std::string* error);
