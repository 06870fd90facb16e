// SPDX-License-Identifier: Apache-2.0
// Checks on the operator total files.
#include "support/Result_Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "batch/Batch_Files.h"
#include "support/Test_Support.h"

namespace {

// Consumes a signed decimal number at text[*at]. Returns false when there is none.
bool Take_Number(const std::string& text, size_t* at) {
  if (*at < text.size() && text[*at] == '-') ++*at;
  // Digits are counted from after the sign, so a lone "-" is no number. Nothing is converted, so a
  // long number cannot overflow.
  size_t digits = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') ++*at;
  return *at > digits;
}

}  // namespace

bool Claims_Result(const std::string& name) {
  std::error_code error;
  // symlink_status does not follow a link, so a link to a regular file is refused too. With the
  // error argument, a missing file gives false instead of an exception.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, error))) return false;
  std::string text = Read_Text(name);
  size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0 && (at >= text.size() || text[at++] != ',')) return false;
    if (!Take_Number(text, &at)) return false;
  }
  // Nothing may follow the third number: "12,1,300" ends with at 8 and size 8, but a trailing
  // newline makes the size 9 and the answer false.
  return at == text.size();
}

void Expect_Results(const Total_Expected& bus, const Total_Expected& metro, const std::string& dir,
                    const char* file, int line) {
  testing::ScopedTrace trace(file, line, "the result files");
  // Without the empty case the path would become "/" plus the name, in the root directory.
  const std::string prefix = dir.empty() ? "" : dir + "/";
  const std::pair<const char*, const Total_Expected*> totals[] = {{BUS_TOTAL_FILE, &bus},
                                                                  {METRO_TOTAL_FILE, &metro}};
  for (const auto& [name, expected] : totals) {
    const std::string path = prefix + name;
    switch (expected->kind) {
      case Total_Expected::TEXT:
        EXPECT_EQ(Read_Text(path), expected->text) << path;
        break;
      case Total_Expected::NO_CLAIM:
        EXPECT_FALSE(Claims_Result(path)) << path << " claims a result: " << Read_Text(path);
        break;
      case Total_Expected::NO_FILE:
        EXPECT_FALSE(File_Exists(path)) << path << " exists";
        break;
    }
  }
}
