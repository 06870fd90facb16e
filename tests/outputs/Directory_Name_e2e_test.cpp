// SPDX-License-Identifier: Apache-2.0
// Batch directories whose names are not plain UTF-8 (a stray byte, a line feed) or are Hangul,
// settled and verified by the real program: every report shows the name in its shown form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Shown_Text.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The labels of the text report's lines, in order ("" for a line without one).
std::vector<std::string> Labels_Of(const std::string& report) {
  std::vector<std::string> labels;
  for (const std::string& line : Lines_Of(report))
    labels.push_back(line.substr(0, line.find(": ")));
  return labels;
}

// Settles the typical batch in parent/name and returns its text report; checks the run and the
// other reports on the way.
std::string Settle_In(const std::string& parent, const std::string& name,
                      const std::string& shown) {
  const std::string dir = parent + "/" + name;
  fs::create_directory(dir);
  fs::current_path(dir);
  Copy_Typical_Batch();
  fs::current_path(parent);
  Run_Result run = Run_Settle(dir);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Read_Text(dir + "/" + BUS_TOTAL_FILE), "1,1,581") << shown;
  const std::string expected = Shown(parent) + "/" + shown;
  // The library's parser refuses a string that is not valid UTF-8.
  Json doc = Json::parse(Read_Text(dir + "/" + REPORT_JSON_FILE));
  EXPECT_EQ(doc["status"], "settled");
  EXPECT_EQ(doc["run"]["directory"], expected);
  const std::string text = Read_Text(dir + "/" + REPORT_FILE);
  const std::vector<std::string> lines = Lines_Of(text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "batch directory: " + expected), lines.end())
      << text;
  EXPECT_NE(Read_Text(dir + "/" + REPORT_HTML_FILE).find("<code>" + expected + "</code>"),
            std::string::npos);
  Run_Result verify = Run_Program(FARE_SETTLE_EXE, {"--verify"}, dir);
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  return text;
}

TEST(DirectoryName, AnyNameSettlesVerifiesAndIsShownInEveryReport) {
  struct Case {
    const char* what;
    std::string name, shown;
  };
  const Case cases[] = {
      {"a byte that is not UTF-8", "day\xFF", "day\\xFF"},
      {"a line feed", "day\nname", "day\\x0Aname"},
      {"a carriage return and a tab", "day\r\tname", "day\\x0D\\x09name"},
      {"Hangul", "\xEC\xA0\x95\xEC\x82\xB0", "\xEC\xA0\x95\xEC\x82\xB0"},
  };
  Temp_Dir parent;
  const std::vector<std::string> usual = Labels_Of(Settle_In(parent.Path(), "plain", "plain"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Labels_Of(Settle_In(parent.Path(), c.name, c.shown)), usual);
  }
}

}  // namespace
