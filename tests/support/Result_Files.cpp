// Checks on the operator total files.
#include "support/Result_Files.h"

#include <filesystem>
#include <regex>

#include "Test_Support.h"

bool Claims_Result(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, error))) return false;
  static const std::regex total("-?[0-9]+,-?[0-9]+,-?[0-9]+");
  return std::regex_match(Read_Text(name), total);
}
