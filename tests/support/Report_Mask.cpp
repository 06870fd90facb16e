// Masking the run identity in the reports.
#include "support/Report_Mask.h"

#include <sstream>

std::string Mask_Run_Identity(const std::string& report) {
  static const char* const labels[] = {"version", "started", "finished"};
  std::istringstream in(report);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const char* label : labels) {
      const std::string text_prefix = std::string(label) + ": ";
      const std::string json_prefix = std::string("    \"") + label + "\": ";
      if (line.rfind(text_prefix, 0) == 0) line = text_prefix + "<varies>";
      if (line.rfind(json_prefix, 0) == 0) {
        line = json_prefix + (line.back() == ',' ? "\"<varies>\"," : "\"<varies>\"");
      }
    }
    out += line;
    if (!in.eof()) out += '\n';
  }
  return out;
}
