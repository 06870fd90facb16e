// SPDX-License-Identifier: Apache-2.0
// Fuzzes the readers of a day's JSON report with arbitrary bytes: the strict reader of --verify
// (Parse_Run_Report) and the page of fare-report (one day and the many-days page). Checks: no
// crash, no undefined behaviour and no deep recursion; a document nested deeper than the schema
// is refused by the strict reader with the nesting as its reason, and never rendered; a page is
// valid UTF-8 whatever the document's strings hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Shown_Text.h"
#include "report/Report_Nesting.h"
#include "report/Report_Page.h"
#include "report/Verify_Report.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when every character of text is plain UTF-8 (Plain_Char_Length) or a line feed.
bool Page_Text(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = text[i] == '\n' ? 1 : Plain_Char_Length(text.data() + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool too_deep = Nests_Deeper_Than(text, REPORT_NESTING_MAX);
  Run_Report report;
  std::string error;
  bool read = Parse_Run_Report(text, &report, &error);
  if (too_deep) {
    Check(!read && error == Nesting_Refusal(REPORT_NESTING_MAX));
    return 0;  // the readers stop here, as fare-report and --verify do
  }
  Report_Json doc = Report_Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return 0;
  // fare-report leaves out a day whose page cannot be made (an exception) and goes on.
  try {
    Check(Page_Text(Render_Day_Page(doc)));
    Check(Page_Text(Render_Days_Page(std::vector<Report_Json>{doc}, {"day"})));
  } catch (const std::exception&) {
  }
  return 0;
}
