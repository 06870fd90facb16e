// SPDX-License-Identifier: Apache-2.0
// Checks on the operator total files left by a run.
#pragma once

#include <string>
#include <utility>

// Returns true when name is a regular file (not a link, directory or device) whose content has
// the form of a total, "LASTTAG,OPERATOR,TOTAL": three signed decimal numbers joined by commas.
bool Claims_Result(const std::string& name);

// What a total file must be after a run: its exact text (empty for the emptied file of a run that
// left no result), or one of the two kinds below.
struct Total_Expected {
  enum Kind { TEXT, NO_CLAIM, NO_FILE };
  Total_Expected(std::string exact) : kind(TEXT), text(std::move(exact)) {}  // NOLINT: implicit
  Total_Expected(const char* exact) : kind(TEXT), text(exact) {}             // NOLINT: implicit
  explicit Total_Expected(Kind only) : kind(only) {}
  Kind kind;
  std::string text;
};
// The file claims no result (Claims_Result is false): absent, emptied, or not of a total's form.
inline const Total_Expected NO_CLAIM{Total_Expected::NO_CLAIM};
// The file does not exist.
inline const Total_Expected NO_FILE{Total_Expected::NO_FILE};

// Expects the bus and the metro total files of the batch directory dir (the working directory
// when it is empty) to be as given; a failure names both files and the caller's line.
void Expect_Results(const Total_Expected& bus, const Total_Expected& metro,
                    const std::string& dir = "", const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());
