// SPDX-License-Identifier: Apache-2.0
// What a run tells its operator, in both reports: the status line, the run identity, each payment
// file's presence, size and digest, the per-line metro figures and the warnings; the JSON report
// parsed and compared with the text report figure for figure; a failed run's two failure reports;
// a go-ahead that never came, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "outputs/No_Result.h"
#include "support/Fault_Shims.h"
#include "support/Faulty_Disk.h"
#include "support/In_Process_Batch.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The report's "label: value" lines by label; fails the test on a label given twice.
std::map<std::string, std::string> Text_Figures(const std::string& report) {
  // A label ends at the first ": " of its line, so a value may hold that mark itself: "status:
  // failed: disk full" is kept as "failed: disk full" under "status". A line without the mark is
  // no figure and is passed over.
  std::map<std::string, std::string> figures;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(": ");
    // These three kinds of line may occur many times under one label, so they would trip the
    // duplicate check below; Lines_With collects them instead. The colon and space in the prefixes
    // matter: "warnings: 1" and "rejected lines: 4" do not match them and stay figures.
    if (colon == std::string::npos || line.rfind("rejected: ", 0) == 0 ||
        line.rfind("warning: ", 0) == 0 || line.rfind("check ", 0) == 0) {
      continue;
    }
    // emplace leaves the first value in place and returns false when the label is already there,
    // which is what marks the test as failed.
    EXPECT_TRUE(figures.emplace(line.substr(0, colon), line.substr(colon + 2)).second) << line;
  }
  return figures;
}

// Lines of the report that start with prefix, without it.
std::vector<std::string> Lines_With(const std::string& report, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 can match only at the start of the line, so a prefix that turns up
    // later, say inside a rejected line's quoted text, is not taken for one.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// Text without a newline comes back whole, as find then gives npos.
std::string First_Line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Renders a JSON value as the text report prints it. dump() alone would put quotes round a string,
// so strings are taken as they are; the number 1050 gives "1050".
std::string Figure_Of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Checks that the JSON report holds every figure of the text report, and the same.
void Expect_Same_Figures(const std::string& text, const Json& doc) {
  // This compares one report with the other, not with the payment files, so a figure wrong in both
  // passes; the tests pin the figures they care about themselves. Reading t[...] for a label the
  // text lacks gives an empty string, which then fails the comparison. It fits settled runs only,
  // as a failed run's document has none of these sections.
  std::map<std::string, std::string> t = Text_Figures(text);
  long long warnings = doc["warnings_total"].get<long long>();
  // The text's status is the JSON's, with what asks for a look in brackets.
  EXPECT_EQ(t["status"].substr(0, t["status"].find(" (")), doc["status"]);
  EXPECT_EQ(t["warnings"], std::to_string(warnings));
  for (const char* key : {"version", "started", "finished"}) EXPECT_EQ(t[key], doc["run"][key]);
  EXPECT_EQ(t["go-ahead"], doc["run"]["go_ahead"]);
  for (const Json& f : doc["files"]) {
    const std::string name = f["name"];
    SCOPED_TRACE(name);
    EXPECT_EQ(t[name + " lines read"], Figure_Of(f["lines_read"]));
    EXPECT_EQ(t[name + " records loaded"], Figure_Of(f["records_loaded"]));
    EXPECT_EQ(t[name + " blank lines skipped"], Figure_Of(f["blank_lines"]));
    EXPECT_EQ(t[name + " lines rejected"], Figure_Of(f["lines_rejected"]));
    EXPECT_EQ(t[name + " status"], f["status"]);
    // A missing file has no digest to compare: its label must be absent from the text and its JSON
    // value null. count() is used because t[...] would add the label it looks for.
    if (f["status"] == "missing") {
      EXPECT_EQ(t.count(name + " sha256"), 0u);
      EXPECT_TRUE(f["sha256"].is_null());
    } else {
      EXPECT_EQ(t[name + " size bytes"], Figure_Of(f["size"]));
      EXPECT_EQ(t[name + " sha256"], f["sha256"]);
    }
  }
  const Json& o = doc["ordinary"];
  EXPECT_EQ(t["bus ordinary records"], Figure_Of(o["bus_records"]));
  EXPECT_EQ(t["bus ordinary Won"], Figure_Of(o["bus_won"]));
  EXPECT_EQ(t["metro ordinary records"], Figure_Of(o["metro_records"]));
  EXPECT_EQ(t["metro ordinary Won"], Figure_Of(o["metro_won"]));
  // The loop below would pass on an empty or short list, so the length is settled first. A metro
  // line whose file is missing still has its entry, with 0 records. A failure here leaves this
  // function only; the calling test goes on.
  ASSERT_EQ(o["metro_lines"].size(), 5u);
  // The metro line's number is itself the start of the text label, as in "7003 ordinary records".
  for (const Json& line : o["metro_lines"]) {
    const std::string number = Figure_Of(line["line"]);
    EXPECT_EQ(t[number + " ordinary records"], Figure_Of(line["records"]));
    EXPECT_EQ(t[number + " ordinary Won"], Figure_Of(line["won"]));
  }
  const Json& tr = doc["transfer"];
  EXPECT_EQ(t["transfer cards"], Figure_Of(tr["cards"]));
  EXPECT_EQ(t["transfer records"], Figure_Of(tr["records"]));
  EXPECT_EQ(t["transfer Won paid"], Figure_Of(tr["paid_won"]));
  EXPECT_EQ(t["transfer Won credited to bus"], Figure_Of(tr["credited_bus_won"]));
  EXPECT_EQ(t["transfer Won credited to metro"], Figure_Of(tr["credited_metro_won"]));
  EXPECT_EQ(t["transfer Won credited minus paid"], Figure_Of(tr["credited_minus_paid_won"]));
  const Json& tot = doc["totals"];
  EXPECT_EQ(t["bus last tag"], Figure_Of(tot["bus_last_tag"]));
  EXPECT_EQ(t["bus total Won"], Figure_Of(tot["bus_won"]));
  EXPECT_EQ(t["metro last tag"], Figure_Of(tot["metro_last_tag"]));
  EXPECT_EQ(t["metro total Won"], Figure_Of(tot["metro_won"]));
  EXPECT_EQ(t["rejected lines"], Figure_Of(doc["rejected_lines"]));

  // Checks, warnings and rejected lines: the text lines rebuilt from the JSON entries.
  std::vector<std::string> checks;
  // An entry named "records" with whole 12, ordinary 7 and transfer 5 becomes "records: loaded 12
  // = ordinary 7 + transfer 5: balanced"; only that name takes the word "loaded". The lists are
  // compared whole, so order and number count as well as wording.
  for (const Json& c : doc["checks"]) {
    std::string name = c["name"];
    checks.push_back(name + ": " + (name == "records" ? "loaded " : "") + Figure_Of(c["whole"]) +
                     " = ordinary " + Figure_Of(c["ordinary"]) + " + transfer " +
                     Figure_Of(c["transfer"]) + (c["balanced"] ? ": balanced" : ": NOT balanced"));
  }
  EXPECT_EQ(Lines_With(text, "check "), checks);
  std::vector<std::string> warning_lines;
  // A warning whose file is null belongs to the run as a whole and is printed under "run", as in
  // "run: go-ahead not received: 1".
  for (const Json& w : doc["warnings"]) {
    std::string line = (w["file"].is_null() ? std::string("run") : w["file"].get<std::string>()) +
                       ": " + w["kind"].get<std::string>() + ": " + Figure_Of(w["count"]);
    const Json& lines = w["first_lines"];
    for (size_t i = 0; i < lines.size(); ++i)
      line += (i == 0 ? " (lines " : ", ") + lines[i].dump();
    if (!lines.empty()) line += w["count"].get<size_t>() > lines.size() ? ", ...)" : ")";
    warning_lines.push_back(line);
  }
  EXPECT_EQ(Lines_With(text, "warning: "), warning_lines);
  std::vector<std::string> rejected;
  // The parser has already undone the JSON escapes, so the rejected text is compared as the text
  // report shows it between its quotes.
  for (const Json& r : doc["rejected"]) {
    rejected.push_back(r["file"].get<std::string>() + ":" + r["line"].dump() + ": " +
                       r["reason"].get<std::string>() + ": \"" + r["text"].get<std::string>() +
                       "\"");
  }
  EXPECT_EQ(Lines_With(text, "rejected: "), rejected);
}

// Parses the JSON report; fails the test when it is not JSON.
Json Json_Report() {
  // The last argument turns exceptions off: bad JSON gives a discarded value, so the failure can
  // print the file's contents instead of ending in a parse error.
  Json doc = Json::parse(Read_Text(REPORT_JSON_FILE), nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << Read_Text(REPORT_JSON_FILE);
  return doc;
}

bool Is_Utc_Time(const std::string& s) {
  // Each d stands for one digit and the other characters for themselves. Only the shape is
  // checked, so a month of 99 would pass.
  const std::string form = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != form.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast is needed because isdigit is undefined for a negative char, which a byte above 0x7F
    // can be.
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != form[i]) {
      return false;
    }
  }
  return true;
}

TEST(SettlementReports, CleanRunIsSettledAndItsDigestsAreThoseOfSha256sum) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(First_Line(text), "status: settled");
  std::map<std::string, std::string> t = Text_Figures(text);
  EXPECT_EQ(t["go-ahead"], "received at poll 1");
  EXPECT_TRUE(Is_Utc_Time(t["started"])) << t["started"];
  EXPECT_TRUE(Is_Utc_Time(t["finished"])) << t["finished"];
  // Plain string order is time order here, because the form has a fixed width and runs from year
  // down to second.
  EXPECT_LE(t["started"], t["finished"]);
  EXPECT_NE(t["version"], "");
  for (const char* name : PAYMENT_FILES) {
    // The expected digest comes from a separate program, not from the code under test. Its output
    // starts with the 64 hex digits, followed by the file name, which substr cuts off.
    Run_Result sum = Run_Program("/usr/bin/sha256sum", {name}, dir.Path());
    ASSERT_EQ(sum.exit_status, 0) << sum.err;
    EXPECT_EQ(t[std::string(name) + " sha256"], sum.out.substr(0, 64)) << name;
    EXPECT_EQ(t[std::string(name) + " size bytes"], std::to_string(fs::file_size(name)));
  }
  // Lines 7001 to 7005 each hold one ordinary fare of 1050 (A's 250 on 7001 is a transfer).
  for (const char* line : {"7001", "7002", "7003", "7004", "7005"}) {
    EXPECT_EQ(t[std::string(line) + " ordinary records"], "1") << line;
    EXPECT_EQ(t[std::string(line) + " ordinary Won"], "1050") << line;
  }
  Json doc = Json_Report();
  EXPECT_EQ(doc["format"], 1);
  EXPECT_EQ(doc["status"], "settled");
  EXPECT_FALSE(doc.contains("failure_reason"));
  Expect_Same_Figures(text, doc);
}

TEST(SettlementReports, MissingFileIsAWarningInBothReports) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  fs::remove("paymentData_7003.txt");
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(First_Line(text), "status: settled with warnings (1 warning)");
  EXPECT_EQ(Lines_With(text, "warning: "),
            std::vector<std::string>{"paymentData_7003.txt: file missing: 1"});
  std::map<std::string, std::string> t = Text_Figures(text);
  EXPECT_EQ(t["paymentData_7003.txt status"], "missing");
  // The size label must be left out altogether, not printed as 0.
  EXPECT_EQ(t.count("paymentData_7003.txt size bytes"), 0u);
  EXPECT_EQ(t["7003 ordinary records"], "0");
  // Each of the five metro files holds one ordinary fare of 1050, so without 7003 the sum is 4 *
  // 1050 = 4200 instead of 5250.
  EXPECT_EQ(t["metro ordinary Won"], "4200");
  Json doc = Json_Report();
  EXPECT_EQ(doc["status"], "settled with warnings");
  EXPECT_EQ(doc["warnings_total"], 1);
  Expect_Same_Figures(text, doc);
}

// A rejected line's fare is credited to no one: like an odd line, it makes the day ask for a
// look, in the text status, the JSON status and the page's status colour; the exit stays 0.
struct Attention_Case {
  const char* name;
  const char* extra_7002;  // appended to the example's paymentData_7002.txt
  // Compared with all that follows "status: " on the first line, so the counts in brackets are
  // part of it; json_status is the same status without them.
  const char* text_status;
  const char* json_status;
  const char* page_class;
};

// The fixture needs no state of its own; it is there to hand each Attention_Case to the test
// through GetParam.
class Attention : public testing::TestWithParam<Attention_Case> {};

TEST_P(Attention, StatusInBothReportsAndOnThePage) {
  const Attention_Case& c = GetParam();
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("paymentData_7002.txt", Read_Text("paymentData_7002.txt") + c.extra_7002);
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(First_Line(text), std::string("status: ") + c.text_status);
  Json doc = Json_Report();
  EXPECT_EQ(doc["status"], c.json_status);
  // The closing quote and bracket are part of the search, so the class must match to its end and
  // not merely begin with the expected word.
  EXPECT_NE(
      Read_Text(REPORT_HTML_FILE).find(std::string("<div class=\"status ") + c.page_class + "\">"),
      std::string::npos);
  Expect_Same_Figures(text, doc);
}

// A line with too few fields, such as "8,0,0", is rejected; "8,0,0,105O,E", with a letter O in its
// amount, counts as a warning instead. "Both" has two short lines and one odd one, hence 1 warning
// and 2 rejected lines. The last argument names the tests after the cases, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    RejectedAndOdd, Attention,
    testing::Values(Attention_Case{"Neither", "", "settled", "settled", "settled"},
                    Attention_Case{"OnlyRejected", "8,0,0\n",
                                   "settled with warnings (1 rejected line)",
                                   "settled with warnings", "warnings"},
                    Attention_Case{"OnlyOdd", "8,0,0,105O,E\n", "settled with warnings (1 warning)",
                                   "settled with warnings", "warnings"},
                    Attention_Case{"Both", "8,0,0\n9,0,0\n10,0,0,105O,E\n",
                                   "settled with warnings (1 warning, 2 rejected lines)",
                                   "settled with warnings", "warnings"}),
    [](const testing::TestParamInfo<Attention_Case>& param) {
      return std::string(param.param.name);
    });

// The business date (the UTC day the run started, or --date) and the batch directory, in both
// reports and on the page; a --date that is no day of the calendar is a usage error.
TEST(SettlementReports, BusinessDateAndDirectoryInBothReportsAndOnThePage) {
  Temp_Dir dir;
  fs::create_directory("batch");
  // From here the relative names in this test mean the batch directory, while the program is
  // started in its parent and finds the batch through -C.
  fs::current_path("batch");
  Copy_Typical_Batch();
  // The option is given the relative name "batch", but the reports are expected to show the
  // absolute path.
  const std::string batch = dir.Path() + "/batch";
  Write_Text("enable.txt", "1");
  Run_Result plain = Run_Program(FARE_SETTLE_EXE, {"-C", "batch"}, dir.Path());
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  std::map<std::string, std::string> t = Text_Figures(Read_Text(REPORT_FILE));
  // The first ten characters of the start time are its day. Taking them from the same report, not
  // from the clock, keeps the test right when midnight passes during it.
  EXPECT_EQ(t["business date"], t["started"].substr(0, 10));
  EXPECT_EQ(t["batch directory"], batch);
  // A settled run leaves the flag at 0, so it has to be set again before the next one.
  Write_Text("enable.txt", "1");
  Run_Result dated =
      Run_Program(FARE_SETTLE_EXE, {"--date", "2026-02-28", "-C", "batch"}, dir.Path());
  ASSERT_EQ(dated.exit_status, 0) << dated.err;
  t = Text_Figures(Read_Text(REPORT_FILE));
  EXPECT_EQ(t["business date"], "2026-02-28");
  Json doc = Json_Report();
  EXPECT_EQ(doc["run"]["business_date"], "2026-02-28");
  EXPECT_EQ(doc["run"]["directory"], batch);
  EXPECT_NE(
      Read_Text(REPORT_HTML_FILE)
          .find("Business date 2026-02-28 &middot; batch directory <code>" + batch + "</code>"),
      std::string::npos);
  // 2026 is not a leap year, so its 29 February does not exist; the others have a month out of
  // range, a short year, a short month and no date at all.
  for (const char* bad : {"2026-02-29", "2026-13-01", "26-02-28", "2026-2-28", "yesterday"}) {
    Run_Result refused = Run_Program(FARE_SETTLE_EXE, {"--date", bad, "-C", "batch"}, dir.Path());
    // Exit status 2 is for wrong usage, apart from the 1 of a run that failed.
    EXPECT_EQ(refused.exit_status, 2) << bad;
    EXPECT_NE(refused.err.find("option --date needs a day as YYYY-MM-DD"), std::string::npos)
        << refused.err;
  }
}

// Rejected lines, blank lines, an absent file and two transfer cards: every figure in both.
TEST(SettlementReports, MixedBatchJsonEqualsTheTextReportFigureForFigure) {
  Temp_Dir dir;
  // The files gather the awkward inputs: an empty line, a line of blanks, a line with too few
  // fields, a quote and a backslash, an amount of eleven digits, a line of 120 characters, and a
  // last line without its newline in paymentData_7003.txt.
  Write_Text("paymentData_5001.txt",
             "1,1,0,1050,A\n3,1,0,1050,C\n\n301,1,0,1050,K\n7,1,0\n303,1,0,100,K\n");
  Write_Text("paymentData_7001.txt", "2,0,0,250,A\n4,0,0,1050,C\n302,0,0,150,K\n   \n");
  Write_Text("paymentData_7002.txt", "9,0,0,1250,\"F\\\n11,0,0,99999999999,H\n");
  Write_Text("paymentData_7003.txt", "12,0,0,1050,ABCDEFGHIJ\n13,0,0,1050,I");
  Write_Text("paymentData_7005.txt", std::string(120, 'x') + "\n14,0,0,1050,J\n\n");
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = Read_Text(REPORT_FILE);
  Json doc = Json_Report();
  // Both reports could drop the same line and still agree with each other, so these two counts are
  // fixed by hand before the comparison.
  EXPECT_EQ(doc["rejected"].size(), 4u);
  EXPECT_EQ(doc["warnings_total"], 1);  // 7004 is missing
  Expect_Same_Figures(text, doc);
}

TEST(SettlementReports, FailedRunLeavesAFailedJsonDocumentAndTheFailureReport) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  // An earlier day's settled document is put in place first, so the test also shows that a failed
  // run replaces it.
  Write_Text(REPORT_JSON_FILE, "{\"format\": 1, \"status\": \"settled\"}");
  fs::create_directory(METRO_TOTAL_FILE);  // the metro total cannot be written
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 1);
  // The prefix "fare-settle: " is 13 bytes and the final newline one more, hence 14: a message of
  // 40 bytes leaves a reason of 26. This holds while the run prints exactly one line.
  const std::string reason = run.err.substr(13, run.err.size() - 14);  // "fare-settle: " ... "\n"
  EXPECT_EQ(First_Line(Read_Text(REPORT_FILE)), "status: failed: " + reason);
  Json doc = Json_Report();
  // The whole document is compared, so any further field, such as a figure left from the earlier
  // one, fails the test. The order of the keys does not matter.
  EXPECT_EQ(doc, Json({{"format", 1}, {"status", "failed"}, {"failure_reason", reason}}));
}

TEST(SettlementReports, FailedJsonDocumentEscapesTheReason) {
  Temp_Dir dir;
  // A quote, a backslash, a tab and a control byte are all invalid bare inside a JSON string, so
  // the document parses only if each is escaped. The last two bytes are one letter in UTF-8.
  const std::string reason = "a \"quoted\" name\\ with\ta tab and \x01 and \xC3\xA9";
  Leave_No_Result(reason.c_str(), true);
  Json doc = Json_Report();
  EXPECT_EQ(doc["status"], "failed");
  // Bytes above 0x7E are kept as the code points of the same value.
  EXPECT_EQ(doc["failure_reason"], "a \"quoted\" name\\ with\ta tab and \x01 and \xC3\x83\xC2\xA9");
}

TEST(SettlementReportsInProcess, GoAheadThatNeverComesIsAWarning) {
  Temp_Dir dir;
  Copy_Typical_Batch();  // no flag: every poll reads "not ready"
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  ASSERT_FALSE(run.failed) << run.failure;
  // One sleep for each of the 180 polls that the report names below.
  EXPECT_EQ(Sleep_Calls(), 180);
  const std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(First_Line(text), "status: settled with warnings (1 warning)");
  EXPECT_EQ(Text_Figures(text)["go-ahead"], "not received after 180 polls; settled anyway");
  EXPECT_EQ(Lines_With(text, "warning: "),
            std::vector<std::string>{"run: go-ahead not received: 1"});
  Json doc = Json_Report();
  // No poll brought the go-ahead, so its number is null and not 0 or 180. Expect_Same_Figures does
  // not look at this field, so it is checked here.
  EXPECT_TRUE(doc["run"]["go_ahead_poll"].is_null());
  Expect_Same_Figures(text, doc);
}

}  // namespace
