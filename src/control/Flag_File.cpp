// SPDX-License-Identifier: Apache-2.0
// Reading and writing the flag file.
#include "control/Flag_File.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "platform/Open_No_Follow.h"
#include "platform/Output_File.h"

namespace {

inline bool Is_Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool Read_Flag(int* value) {
  std::string err;
  bool missing;
  // Missing, unopenable, not a regular file (a FIFO is never waited on): not ready.
  auto file = Open_Regular_Read(FLAG_FILE, &err, &missing);
  if (!file) return false;
  bool in_space = true;  // still skipping leading white space
  bool negative = false;
  int digits = 0;
  long long magnitude = 0;
  char buf[4096];
  for (;;) {
    long long got = file->Read(buf, sizeof buf, &err);
    if (got < 0) return false;  // a flag that cannot be read whole is not ready
    if (got == 0) break;
    for (long long i = 0; i < got; ++i) {
      char c = buf[i];
      if (in_space && Is_Space(c)) continue;
      if (in_space && (c == '+' || c == '-')) {
        in_space = false;
        negative = c == '-';
        continue;
      }
      in_space = false;
      if (c < '0' || c > '9') goto scanned;
      ++digits;
      if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (c - '0');
    }
  }
scanned:
  if (digits == 0) return false;
  // Beyond the int range the value is certainly not 1; keep it out of range of 1 without wrapping.
  if (magnitude > INT_MAX) magnitude = INT_MAX;
  *value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

bool Write_Flag(char digit, std::string* error) {
  return Write_Whole_File(FLAG_FILE, std::string(1, digit), false, error);
}

bool Check_Flag_Name(std::string* error) {
  int problem = Check_No_Link(FLAG_FILE);
  if (problem == 0) return true;
  *error = std::string(FLAG_FILE) + ": cannot be created: " + Open_Error_Reason(problem);
  return false;
}

std::string Flag_Path() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return FLAG_FILE;
  return (here / FLAG_FILE).string();
}
