// SPDX-License-Identifier: Apache-2.0
// Masking the run identity in the reports.
#include "support/Report_Mask.h"

#include <sstream>

namespace {

// The page's run line: "<div class="run">fare-settle V &middot; started S &middot; finished F
// &middot; go-ahead: G</div>" (a failed run's ends at F); each of V, S and F becomes "<varies>".
void Mask_Page_Run_Line(std::string* line) {
  if (line->rfind("<div class=\"run\">", 0) != 0) return;
  for (const char* marker : {"fare-settle ", " started ", " finished "}) {
    size_t start = line->find(marker);
    if (start == std::string::npos) continue;
    start += std::string(marker).size();
    size_t end = line->find(" &middot;", start);
    if (end == std::string::npos) end = line->find("</div>", start);
    if (end != std::string::npos) line->replace(start, end - start, "<varies>");
  }
}

}  // namespace

std::string Mask_Run_Identity(const std::string& report) {
  static const char* const labels[] = {"version",         "business date", "business_date",
                                       "batch directory", "directory",     "started",
                                       "finished"};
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
    Mask_Page_Run_Line(&line);
    if (line.rfind("<div class=\"run batch\">", 0) == 0) line = "<div class=\"run batch\"><varies>";
    out += line;
    if (!in.eof()) out += '\n';
  }
  return out;
}
