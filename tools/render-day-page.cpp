// SPDX-License-Identifier: Apache-2.0
// render-day-page: writes the HTML page of one day from a Settlement_Report.json file, for the
// README's screenshot of the sample page (the report-screenshot target). Not installed.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "report/Report_Nesting.h"
#include "report/Report_Page.h"

namespace {

int Render(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: render-day-page REPORT.json PAGE.html\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (Nests_Deeper_Than(text, REPORT_NESTING_MAX)) {
    (void)std::fprintf(stderr, "render-day-page: %s: not a JSON report (%s)\n", argv[1],
                       Nesting_Refusal(REPORT_NESTING_MAX).c_str());
    return 1;
  }
  Report_Json doc = Report_Json::parse(text, nullptr, false);
  if (!in || doc.is_discarded()) {
    (void)std::fprintf(stderr, "render-day-page: %s: not a JSON report\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << Render_Day_Page(doc);
  out.close();
  if (!out) {
    (void)std::fprintf(stderr, "render-day-page: %s: write failed\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Render(argc, argv);
  } catch (const std::exception& error) {  // memory exhausted, most likely
    (void)std::fprintf(stderr, "render-day-page: %s\n", error.what());
    return 1;
  }
}
