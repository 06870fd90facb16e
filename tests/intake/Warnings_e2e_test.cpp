// SPDX-License-Identifier: Apache-2.0
// Odd lines that still settle, run through the real executable: each kind of warning gives the
// status line, the tally in both reports and its lines on stderr, capped per kind and file, while
// the totals stay what the lines' values give; a rejected line's text is in both reports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

using Json = nlohmann::json;

// The typical batch (bus 581, metro 5969) with one or two files replaced.
struct Warning_Case {
  const char* name;
  std::string bus_file;     // "" keeps the typical one
  std::string file_7001;    // "" keeps the typical one
  std::string file_7002;    // "" keeps the typical one
  std::string bus_total;    // Total_Bus_Data.txt
  std::string metro_total;  // Total_Metro_Data.txt
  long long warnings;       // the number in the status line
  // The report's "warning: " lines, without that prefix, and the stderr lines, in order.
  std::vector<std::string> tallies;
  std::vector<std::string> err;
};

void PrintTo(const Warning_Case& c, std::ostream* os) { *os << c.name; }

std::vector<Warning_Case> Cases() {
  const std::string f2 = "paymentData_7002.txt";
  const std::string n = "number field with other characters";
  return {
      // Card D's fee reads as atoi reads it: 1 Won, an ordinary metro fare.
      {"FeeWithLetterO",
       "",
       "",
       "4,0,0,1050,C2\n5,0,0,1O50,D\n",
       "1,1,581",
       "7,0,5970",
       1,
       {f2 + ": " + n + ": 1 (lines 2)"},
       {f2 + ":2: " + n + ": \"5,0,0,1O50,D\""}},
      // Each CR LF line gives a record whose card id ends in the carriage return.
      {"CrLfFile",
       "",
       "",
       "4,0,0,1050,C2\r\n5,0,0,1050,D\r\n",
       "1,1,581",
       "7,0,7019",
       2,
       {f2 + ": card id ends in a carriage return: 2 (lines 1, 2)"},
       {f2 + ":1: card id ends in a carriage return: \"4,0,0,1050,C2\\r\"",
        f2 + ":2: card id ends in a carriage return: \"5,0,0,1050,D\\r\""}},
      // Card A\r transfers as A does; its records read back from trans_history.txt count nothing.
      {"CrLfTransferCard",
       "1,1,0,1050,A\r\n",
       "2,0,0,250,A\r\n3,0,0,1050,B\n",
       "",
       "1,1,581",
       "7,0,5969",
       2,
       {"paymentData_5001.txt: card id ends in a carriage return: 1 (lines 1)",
        "paymentData_7001.txt: card id ends in a carriage return: 1 (lines 1)"},
       {"paymentData_5001.txt:1: card id ends in a carriage return: \"1,1,0,1050,A\\r\"",
        "paymentData_7001.txt:1: card id ends in a carriage return: \"2,0,0,250,A\\r\""}},
      // The mark is read into the tag, which then reads 0; the fee settles as before.
      {"ByteOrderMark",
       "",
       "",
       "\xEF\xBB\xBF"
       "4,0,0,1050,C2\n",
       "1,1,581",
       "7,0,5969",
       2,
       {f2 + ": " + n + ": 1 (lines 1)", f2 + ": byte-order mark: 1 (lines 1)"},
       {f2 + ":1: byte-order mark: \"\xEF\xBB\xBF"
             "4,0,0,1050,C2\"",
        f2 + ":1: " + n +
            ": \"\xEF\xBB\xBF"
            "4,0,0,1050,C2\""}},
      // A header row is a record of 0 Won: one warning of its own kind, not a number field one.
      {"HeaderRow",
       "",
       "",
       "tag,mode,code,fee,card\n4,0,0,1050,C2\n",
       "1,1,581",
       "7,0,5969",
       1,
       {f2 + ": header-like line: 1 (lines 1)"},
       {f2 + ":1: header-like line: \"tag,mode,code,fee,card\""}},
      // Signs and leading zeros are plain numbers.
      {"SignsAndZerosArePlain", "", "", "+4,-0,00,+1050,C2\n", "1,1,581", "7,0,5969", 0, {}, {}},
  };
}

void Write_Case(const Warning_Case& c) {
  Copy_Typical_Batch();
  if (!c.bus_file.empty()) Write_Text(PAYMENT_FILES[0], c.bus_file);
  if (!c.file_7001.empty()) Write_Text(PAYMENT_FILES[1], c.file_7001);
  if (!c.file_7002.empty()) Write_Text(PAYMENT_FILES[2], c.file_7002);
}

// Returns the lines of text that start with prefix, without it.
std::vector<std::string> Lines_With(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : Lines_Of(text)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

// Returns the JSON report's warnings as the text report's tally lines.
std::vector<std::string> Json_Tallies(const Json& doc) {
  std::vector<std::string> out;
  for (const Json& w : doc["warnings"]) {
    std::string line = w["file"].get<std::string>() + ": " + w["kind"].get<std::string>() + ": " +
                       w["count"].dump();
    const Json& lines = w["first_lines"];
    for (size_t i = 0; i < lines.size(); ++i)
      line += (i == 0 ? " (lines " : ", ") + lines[i].dump();
    if (!lines.empty()) line += w["count"].get<size_t>() > lines.size() ? ", ...)" : ")";
    out.push_back(line);
  }
  return out;
}

Json Json_Report() {
  Json doc = Json::parse(Read_Text(REPORT_JSON_FILE), nullptr, false);
  EXPECT_FALSE(doc.is_discarded());
  return doc;
}

class Warnings : public testing::TestWithParam<Warning_Case> {};

TEST_P(Warnings, StatusTallyAndStderrInBothReportsWithTheTotalsOfTheValuesRead) {
  const Warning_Case& c = GetParam();
  Temp_Dir dir;
  Write_Case(c);
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  Expect_Results(c.bus_total, c.metro_total);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
  std::string err;
  for (const std::string& line : c.err) err += "fare-settle: " + line + "\n";
  EXPECT_EQ(run.err, err);

  const std::string text = Read_Text(REPORT_FILE);
  const std::string status = c.warnings == 0
                                 ? "settled"
                                 : "settled with warnings (" + std::to_string(c.warnings) +
                                       (c.warnings == 1 ? " warning)" : " warnings)");
  EXPECT_EQ(Lines_Of(text).front(), "status: " + status);
  EXPECT_EQ(Lines_With(text, "warnings: "), std::vector<std::string>{std::to_string(c.warnings)});
  EXPECT_EQ(Lines_With(text, "warning: "), c.tallies);
  EXPECT_EQ(Lines_With(text, "rejected lines: "), std::vector<std::string>{"0"});

  Json doc = Json_Report();
  EXPECT_EQ(doc["status"], c.warnings == 0 ? "settled" : "settled with warnings");
  EXPECT_EQ(doc["warnings_total"], c.warnings);
  EXPECT_EQ(Json_Tallies(doc), c.tallies);
  EXPECT_EQ(doc["rejected"], Json::array());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Warnings, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Warning_Case>& param) {
                           return std::string(param.param.name);
                         });

// Twenty odd fees: five on stderr and one closing line, all twenty counted, five line numbers kept.
TEST(WarningsCap, TwentyOddLinesShowFiveAndACountOnStderr) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  std::string metro = "4,0,0,1050,C2\n";
  for (int i = 1; i <= 20; ++i)
    metro += std::to_string(100 + i) + ",0,0,1O50,D" + std::to_string(i) + "\n";
  Write_Text(PAYMENT_FILES[2], metro);
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string err;
  for (int line = 2; line <= 6; ++line) {
    err += "fare-settle: paymentData_7002.txt:" + std::to_string(line) +
           ": number field with other characters: \"" + std::to_string(99 + line) + ",0,0,1O50,D" +
           std::to_string(line - 1) + "\"\n";
  }
  err +=
      "fare-settle: paymentData_7002.txt: number field with other characters: 15 more lines "
      "not shown (20 in all)\n";
  EXPECT_EQ(run.err, err);
  // Each fee reads 1 Won; 7002's last tag is now 120.
  EXPECT_EQ(Read_Text("Total_Metro_Data.txt"), "120,0,5989");
  const std::string tally =
      "paymentData_7002.txt: number field with other characters: 20 (lines 2, 3, 4, 5, 6, ...)";
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(Lines_Of(text).front(), "status: settled with warnings (20 warnings)");
  EXPECT_EQ(Lines_With(text, "warning: "), std::vector<std::string>{tally});
  Json doc = Json_Report();
  EXPECT_EQ(doc["warnings_total"], 20);
  EXPECT_EQ(Json_Tallies(doc), std::vector<std::string>{tally});
}

// A rejected line's text, made visible as stderr shows it, in the text report and in the JSON.
TEST(RejectedText, IsInBothReportsAsStderrShowsIt) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text(PAYMENT_FILES[2], "4,0,0,1050,C2\n\"a\\b\t\x01,9\n");
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string shown = "\"a\\\\b\\t\\x01,9";
  const std::string line = "paymentData_7002.txt:2: fewer than 5 fields: \"" + shown + "\"";
  EXPECT_EQ(run.err, "fare-settle: " + line + "\n");
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(Lines_With(text, "rejected: "), std::vector<std::string>{line});
  EXPECT_EQ(Lines_Of(text).front(), "status: settled with warnings (1 rejected line)");
  Json doc = Json_Report();
  ASSERT_EQ(doc["rejected"].size(), 1u);
  EXPECT_EQ(doc["rejected"][0], Json({{"file", "paymentData_7002.txt"},
                                      {"line", 2},
                                      {"reason", "fewer than 5 fields"},
                                      {"text", shown}}));
  EXPECT_EQ(Read_Text("Total_Metro_Data.txt"), "7,0,5969");
}

// Two files of 1,000 rejected lines of each of six reasons, one after another: on stderr the first
// five of each reason and file and one count line each, in both loaders; the reports keep all.
class RejectedCap : public testing::TestWithParam<int> {};

TEST_P(RejectedCap, StderrShowsFivePerReasonAndFileTheReportsKeepEveryLine) {
  Temp_Dir dir;
  struct Kind {
    std::string reason, line, shown;
  };
  const std::vector<Kind> kinds = {
      {"fewer than 5 fields", "1,0,0", "1,0,0"},
      {"tag out of the 32-bit range", "99999999999,0,0,1050,A", "99999999999,0,0,1050,A"},
      {"fee out of the 32-bit range", "1,0,0,99999999999,A", "1,0,0,99999999999,A"},
      {"card id longer than 9 characters", "1,0,0,1050,ABCDEFGHIJ", "1,0,0,1050,ABCDEFGHIJ"},
      {"line longer than 99 characters", std::string(120, 'x'), std::string(99, 'x')},
      {"zero byte inside the line", std::string("1,0,0,1050,A\0B", 14), "1,0,0,1050,A\\0B"}};
  constexpr int EACH = 1000;
  std::string bad;
  for (int i = 0; i < EACH; ++i) {
    for (const Kind& kind : kinds) bad += kind.line + "\n";
  }
  const std::vector<std::string> files = {PAYMENT_FILES[1], PAYMENT_FILES[4]};
  for (const std::string& f : files) Write_Text(f, bad);
  Write_Text("enable.txt", "1");
  Run_Result run =
      Run_Program(FARE_SETTLE_EXE, {"--threads", std::to_string(GetParam())}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err.substr(0, 2000);
  std::vector<std::string> err = Lines_Of(run.err);
  std::string expected;
  for (const std::string& f : files) {
    for (int line = 1; line <= 5 * static_cast<int>(kinds.size()); ++line) {
      const Kind& kind = kinds[(line - 1) % kinds.size()];
      expected += "fare-settle: " + f + ":" + std::to_string(line) + ": " + kind.reason + ": \"" +
                  kind.shown + "\"\n";
    }
    for (const Kind& kind : kinds) {
      expected += "fare-settle: " + f + ": " + kind.reason + ": " + std::to_string(EACH - 5) +
                  " more lines not shown (" + std::to_string(EACH) + " in all)\n";
    }
  }
  // The missing files are told of too; only the rejected lines' part is compared.
  std::string rejected_err;
  for (const std::string& line : err) {
    if (line.find("cannot be opened") == std::string::npos) rejected_err += line + "\n";
  }
  EXPECT_EQ(rejected_err, expected);
  EXPECT_LT(err.size(), 100u);
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(Lines_With(text, "rejected: ").size(), files.size() * kinds.size() * EACH);
  EXPECT_EQ(Lines_Of(text).front(),
            "status: settled with warnings (4 warnings, 12000 rejected lines)");
  Json doc = Json_Report();
  EXPECT_EQ(doc["rejected"].size(), files.size() * kinds.size() * EACH);
  EXPECT_EQ(doc["rejected_lines"], 12000);
}

INSTANTIATE_TEST_SUITE_P(Threads, RejectedCap, testing::Values(1, 4));

}  // namespace
