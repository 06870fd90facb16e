// SPDX-License-Identifier: Apache-2.0
// The report pages in a real browser: Debian's chromium loads each page headless from disk. The
// figures must be in the DOM as the JSON has them, a hostile card id must stay text, the page
// must request nothing, and the day page must print on one A4 page. The page the real program
// writes is the page of the JSON report it writes, and a failed run's page shows the reason as
// text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "outputs/No_Result.h"
#include "report/Report_Page.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Returns a JSON integer as the pages show it, grouped by thousands: 4102629 as "4,102,629".
std::string Shown(const Report_Json& figure) {
  std::string text = figure.dump();
  size_t first = text[0] == '-' ? 1 : 0;
  for (size_t at = text.size(); at > first + 3;) {
    at -= 3;
    text.insert(at, ",");
  }
  return text;
}

// Returns the path of chromium on PATH, or "" when there is none.
std::string Find_Chromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "" : path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/chromium";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

Report_Json Sample_Day() {
  std::ifstream in(std::string(FARE_SOURCE_DIR) + "/tests/report/sample/Settlement_Report.json");
  return Report_Json::parse(in);
}

// Runs chromium headless on file `page` in the working directory with a fresh profile and the
// extra arguments. Returns its result; stdout holds the DOM after --dump-dom.
Run_Result Run_Chromium(const std::string& chromium, const std::string& page,
                        std::vector<std::string> extra) {
  static int profiles = 0;
  std::string profile = fs::current_path() / ("profile" + std::to_string(++profiles));
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // chromium refuses root otherwise
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("file://" + (fs::current_path() / page).string());
  return Run_Program(chromium, args, fs::current_path().string());
}

// Returns every "initiator" of a request in a chromium net log. The browser's own requests
// (update checks and the like, which no flag stops entirely) are "not an origin"; a request the
// page made has the page's origin, "null" for a file.
std::vector<std::string> Request_Initiators(const std::string& log) {
  std::vector<std::string> found;
  const std::string key = "\"initiator\":\"";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    size_t start = at + key.size();
    found.push_back(log.substr(start, log.find('"', start) - start));
  }
  return found;
}

std::vector<std::string> Page_Initiators(const std::vector<std::string>& initiators) {
  std::vector<std::string> page;
  for (const std::string& i : initiators)
    if (i != "not an origin") page.push_back(i);
  return page;
}

class Report_Browser : public testing::Test {
 protected:
  void SetUp() override {
    chromium_ = Find_Chromium();
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not on PATH (apt-get install chromium)";
  }
  std::string chromium_;
  Temp_Dir dir_;
};

TEST_F(Report_Browser, DayPageShowsTheJsonFiguresAndKeepsTheHostileCardIdText) {
  Report_Json day = Sample_Day();
  Write_Text("day.html", Render_Day_Page(day));
  Run_Result run = Run_Chromium(chromium_, "day.html", {"--dump-dom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string& dom = run.out;
  EXPECT_NE(dom.find("id=\"bus-total\">" + Shown(day["totals"]["bus_won"]) + "<"),
            std::string::npos);
  EXPECT_NE(dom.find("id=\"metro-total\">" + Shown(day["totals"]["metro_won"]) + "<"),
            std::string::npos);
  for (const Report_Json& f : day["files"]) {
    EXPECT_NE(dom.find(f["sha256"].get<std::string>()), std::string::npos) << f["name"];
  }
  for (const Report_Json& line : day["transfer"]["lines"]) {
    EXPECT_NE(dom.find("<td class=\"n\">" + Shown(line["paid_won"]) + "</td>"), std::string::npos)
        << line["line"];
  }
  EXPECT_NE(dom.find("Settled with warnings"), std::string::npos);
  // The rejected line holds <img/src=x/onerror=alert(1)>: text in the DOM, never an element.
  EXPECT_NE(dom.find("&lt;img/src=x/onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_EQ(dom.find("<script"), std::string::npos);
}

TEST_F(Report_Browser, PagesRequestNothing) {
  std::vector<Report_Json> days = {Sample_Day(), Sample_Day()};
  Write_Text("day.html", Render_Day_Page(days[0]));
  Write_Text("days.html", Render_Days_Page(days, {"one", "two"}));
  // A control: a page with one image from the network, so the check is seen to catch a request.
  Write_Text("control.html", "<!DOCTYPE html><p>x</p><img src=\"http://127.0.0.1:9/x.png\">");
  for (const char* page : {"day.html", "days.html", "control.html"}) {
    std::string log = std::string(page) + ".netlog.json";
    Run_Result run = Run_Chromium(chromium_, page, {"--log-net-log=" + log, "--dump-dom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> from_page = Page_Initiators(Request_Initiators(Read_Text(log)));
    if (std::string(page) == "control.html") {
      EXPECT_FALSE(from_page.empty()) << "the net log shows no request of the control page";
      continue;
    }
    EXPECT_TRUE(from_page.empty()) << page << " made a request, initiator " << from_page[0];
    // Nor does the page name anything to fetch: no tag holds src=, href=, url( or @import.
    std::string html = Read_Text(page);
    for (size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
      std::string tag = html.substr(open, html.find('>', open) - open);
      for (const char* fetch : {"src=", "href=", "url(", "@import"})
        EXPECT_EQ(tag.find(fetch), std::string::npos) << page << ": " << tag;
    }
  }
}

TEST_F(Report_Browser, DayPagePrintsOnOneA4Page) {
  Write_Text("day.html", Render_Day_Page(Sample_Day()));
  Run_Result run =
      Run_Chromium(chromium_, "day.html", {"--no-pdf-header-footer", "--print-to-pdf=day.pdf"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string pdf = Read_Text("day.pdf");
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  EXPECT_EQ(pages, 1u);
  EXPECT_NE(pdf.find("/MediaBox [0 0 594.9"), std::string::npos) << "not A4 (595 x 842 pt)";
}

// The row of one line in the page's lines table, from the JSON report: the ordinary records and
// Won of the line, then the transfer records it gave up and the Won they paid.
std::string Line_Row(const Report_Json& doc, size_t i) {
  const Report_Json& ordinary = doc["ordinary"];
  const Report_Json& transfer = doc["transfer"]["lines"][i];
  std::string records =
      i == 0 ? Shown(ordinary["bus_records"]) : Shown(ordinary["metro_lines"][i - 1]["records"]);
  std::string won =
      i == 0 ? Shown(ordinary["bus_won"]) : Shown(ordinary["metro_lines"][i - 1]["won"]);
  return "<tr><td>" + transfer["line"].dump() + "</td><td class=\"n\">" + records +
         "</td><td class=\"n\">" + won + "</td><td class=\"n\">" + Shown(transfer["records"]) +
         "</td><td class=\"n\">" + Shown(transfer["paid_won"]) + "</td></tr>";
}

TEST_F(Report_Browser, RunWritesThePageOfItsJsonReport) {
  Copy_Typical_Batch();
  // Two rejected lines, one with a hostile card id, so the page has rejected lines to show.
  Write_Text("paymentData_7002.txt",
             Read_Text("paymentData_7002.txt") + "\n9,0,0,250,<img/src=x/onerror=alert(1)>\nx\n");
  Run_Result run = Run_Settle(dir_.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  Report_Json doc = Report_Json::parse(Read_Text(REPORT_JSON_FILE));
  ASSERT_EQ(doc["rejected"].size(), 2u);
  // The page is the rendering of the document the run wrote, byte for byte.
  EXPECT_EQ(Read_Text(REPORT_HTML_FILE), Render_Day_Page(doc));

  Run_Result page = Run_Chromium(chromium_, REPORT_HTML_FILE, {"--dump-dom"});
  ASSERT_EQ(page.exit_status, 0) << page.err;
  const std::string& dom = page.out;
  // A rejected line's fare is credited to no one: the day is amber.
  ASSERT_EQ(doc["status"], "settled with warnings");
  EXPECT_NE(dom.find("<div class=\"status warnings\">Status: Settled with warnings (2 rejected "
                     "lines)</div>"),
            std::string::npos);
  EXPECT_NE(dom.find("id=\"bus-total\">" + Shown(doc["totals"]["bus_won"]) + "<"),
            std::string::npos);
  EXPECT_NE(dom.find("id=\"metro-total\">" + Shown(doc["totals"]["metro_won"]) + "<"),
            std::string::npos);
  ASSERT_EQ(doc["transfer"]["lines"].size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_NE(dom.find(Line_Row(doc, i)), std::string::npos) << i;
  EXPECT_NE(dom.find("<td>Won credited to bus</td><td class=\"n\">" +
                     doc["transfer"]["credited_bus_won"].dump() + "</td>"),
            std::string::npos);
  for (const Report_Json& f : doc["files"]) {
    EXPECT_NE(dom.find(f["sha256"].get<std::string>()), std::string::npos) << f["name"];
  }
  EXPECT_NE(dom.find("Rejected lines: 2"), std::string::npos);
  for (const Report_Json& r : doc["rejected"]) {
    EXPECT_NE(dom.find("<td>" + r["file"].get<std::string>() + "</td><td class=\"n\">" +
                       r["line"].dump() + "</td><td>" + r["reason"].get<std::string>() + "</td>"),
              std::string::npos)
        << r;
  }
  EXPECT_EQ(dom.find("<img"), std::string::npos);
}

TEST_F(Report_Browser, FailedRunAfterYesterdaysOutputsLeavesTheFailurePage) {
  Copy_Typical_Batch();
  for (const auto& entry :
       fs::directory_iterator(std::string(FARE_SOURCE_DIR) + "/examples/typical-results")) {
    fs::copy_file(entry.path(), entry.path().filename());
  }
  ASSERT_TRUE(fs::exists(REPORT_HTML_FILE));  // yesterday's page
  fs::remove(METRO_TOTAL_FILE);
  fs::create_directory(METRO_TOTAL_FILE);  // the metro total cannot be written
  Run_Result run = Run_Settle(dir_.Path());
  ASSERT_EQ(run.exit_status, 1);
  const std::string reason = run.err.substr(13, run.err.size() - 14);  // "fare-settle: " ... "\n"
  Run_Result page = Run_Chromium(chromium_, REPORT_HTML_FILE, {"--dump-dom"});
  ASSERT_EQ(page.exit_status, 0) << page.err;
  EXPECT_NE(page.out.find("<div class=\"status failed\">Status: failed</div>"), std::string::npos);
  EXPECT_NE(page.out.find("<code>" + reason + "</code>"), std::string::npos) << reason;
  EXPECT_EQ(page.out.find("bus-total"), std::string::npos) << "yesterday's figures are left";
}

// A run that fails on a bus total planted as a link: the page gives the run block as the JSON
// has it and each total's own fate (the bus total removed, the metro total emptied).
TEST_F(Report_Browser, FailurePageShowsTheRunBlockAndEachTotalsFate) {
  Copy_Typical_Batch();
  Write_Text("elsewhere.txt", "1,1,999");
  fs::create_symlink("elsewhere.txt", BUS_TOTAL_FILE);
  Run_Result run = Run_Settle(dir_.Path());
  ASSERT_EQ(run.exit_status, 1) << run.err;
  const Report_Json doc = Report_Json::parse(Read_Text(REPORT_JSON_FILE));
  const Report_Json& r = doc["run"];
  Run_Result page = Run_Chromium(chromium_, REPORT_HTML_FILE, {"--dump-dom"});
  ASSERT_EQ(page.exit_status, 0) << page.err;
  EXPECT_NE(page.out.find("Business date " + r["business_date"].get<std::string>() +
                          " \u00B7 batch directory <code>" + dir_.Path() + "</code>"),
            std::string::npos)
      << page.out;
  EXPECT_NE(page.out.find("fare-settle " + r["version"].get<std::string>() + " \u00B7 started " +
                          r["started"].get<std::string>() + " \u00B7 finished " +
                          r["finished"].get<std::string>()),
            std::string::npos);
  const std::string result =
      "Total_Metro_Data.txt is left empty, Total_Bus_Data.txt is removed "
      "and enable.txt is not set to 0";
  EXPECT_NE(page.out.find("None: " + result + "; the operators"), std::string::npos) << page.out;
  EXPECT_EQ(page.out.find("are left empty"), std::string::npos);
  EXPECT_NE(Read_Text(REPORT_FILE).find("\nresult: none; " + result + "\n"), std::string::npos);
  EXPECT_EQ(Read_Text("elsewhere.txt"), "1,1,999");
}

TEST_F(Report_Browser, FailurePageKeepsAHostileReasonText) {
  Leave_No_Result("cannot read <img src=x onerror=alert(1)> & \"more\"", true);
  Run_Result page = Run_Chromium(chromium_, REPORT_HTML_FILE, {"--dump-dom"});
  ASSERT_EQ(page.exit_status, 0) << page.err;
  EXPECT_NE(page.out.find("<code>cannot read &lt;img src=x onerror=alert(1)&gt; &amp; \"more\""
                          "</code>"),
            std::string::npos);
  EXPECT_EQ(page.out.find("<img"), std::string::npos);
}

}  // namespace

namespace {

// The script a copy of a page is given to measure itself: each polyline's computed fill, and the
// text of every SVG label whose box runs past its chart's view box, written into the DOM.
constexpr char PROBE[] = R"(<script>
const out = [];
for (const p of document.querySelectorAll('svg polyline'))
  out.push('fill ' + getComputedStyle(p).fill);
for (const svg of document.querySelectorAll('svg')) {
  const v = svg.viewBox.baseVal;
  for (const t of svg.querySelectorAll('text')) {
    const b = t.getBBox();
    if (b.x < v.x - 0.5 || b.y < v.y - 0.5 || b.x + b.width > v.x + v.width + 0.5 ||
        b.y + b.height > v.y + v.height + 0.5)
      out.push('past ' + t.textContent);
  }
}
document.body.insertAdjacentHTML('beforeend', '<pre id="probe">' + out.join('\n') + '</pre>');
</script>)";

// Returns the probe's lines for the page, loaded in chromium.
std::vector<std::string> Probe(const std::string& chromium, const std::string& html) {
  std::string page = html;
  page.insert(page.rfind("</body>"), PROBE);
  Write_Text("probed.html", page);
  Run_Result run = Run_Chromium(chromium, "probed.html", {"--dump-dom"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  size_t start = run.out.rfind("<pre id=\"probe\">");  // the script itself holds one too
  EXPECT_NE(start, std::string::npos) << "the probe did not run";
  if (start == std::string::npos) return {};
  start += 16;
  std::string text = run.out.substr(start, run.out.find("</pre>", start) - start);
  return Lines_Of(text);
}

TEST_F(Report_Browser, ManyDaysChartDrawsLinesWithoutFillAndNoLabelRunsPastItsChart) {
  std::vector<Report_Json> days(5, Sample_Day());
  std::vector<std::string> names = {"2026-12-21", "2026-12-22", "2026-12-23", "2026-12-24",
                                    "2026-12-25"};
  std::vector<std::string> lines = Probe(chromium_, Render_Days_Page(days, names));
  std::vector<std::string> fills;
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("past ", 0), 0u) << line;
    if (line.rfind("fill ", 0) == 0) fills.push_back(line);
  }
  ASSERT_EQ(fills.size(), 2u) << "one line per operator";
  for (const std::string& fill : fills) EXPECT_EQ(fill, "fill none");
}

TEST_F(Report_Browser, DayPageChartsKeepEveryLabelInside) {
  for (const std::string& line : Probe(chromium_, Render_Day_Page(Sample_Day())))
    EXPECT_NE(line.rfind("past ", 0), 0u) << line;
}

}  // namespace
