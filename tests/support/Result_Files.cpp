// SPDX-License-Identifier: Apache-2.0
// Checks on the operator total files.
#include "support/Result_Files.h"

#include <filesystem>

#include "support/Test_Support.h"

namespace {

// Consumes a signed decimal number at text[*at]. Returns false when there is none.
bool Take_Number(const std::string& text, size_t* at) {
  if (*at < text.size() && text[*at] == '-') ++*at;
  size_t digits = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') ++*at;
  return *at > digits;
}

}  // namespace

bool Claims_Result(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, error))) return false;
  std::string text = Read_Text(name);
  size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0 && (at >= text.size() || text[at++] != ',')) return false;
    if (!Take_Number(text, &at)) return false;
  }
  return at == text.size();
}
