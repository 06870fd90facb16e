// SPDX-License-Identifier: Apache-2.0
// The pieces the HTML report pages share: escaping, the page frame and the failure page.
#include "report/Html_Parts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Fixed_Text.h"
#include "platform/Shown_Text.h"

namespace {

// One style sheet for every page, the failure page included. Colours: green settled, amber
// settled with warnings, red failed; the series s1 to s4 of the charts. The print rules fit the
// page on one A4 sheet.
constexpr char STYLE[] =
    "<style>\n"
    ":root{--ok:#1e7b34;--warn:#b86e00;--bad:#b3261e;--ink:#1d232a;--muted:#5c6670;"
    "--rule:#d5dbe1;--s1:#2f6db5;--s2:#e08a1e;--s3:#2e8b57;--s4:#8e44ad}\n"
    "*{box-sizing:border-box}\n"
    "body{font:14px/1.4 'DejaVu Sans',Verdana,sans-serif;color:var(--ink);margin:24px auto;"
    "max-width:1120px;padding:0 16px}\n"
    "h1{font-size:22px;margin:0 0 4px}\n"
    "h2{font-size:15px;margin:18px 0 6px;padding-bottom:2px;border-bottom:2px solid var(--rule)}\n"
    ".status{display:inline-block;padding:6px 14px;border-radius:6px;color:#fff;font-weight:bold;"
    "font-size:18px;letter-spacing:.02em}\n"
    ".status.settled{background:var(--ok)}.status.warnings{background:var(--warn)}"
    ".status.failed{background:var(--bad)}\n"
    ".run{color:var(--muted);margin:6px 0 10px}\n"
    ".totals{display:flex;gap:16px;margin:10px 0}\n"
    ".total{flex:1;border:1px solid var(--rule);border-radius:8px;padding:8px 14px}\n"
    ".total .label{color:var(--muted)}\n"
    ".total .won{font-size:34px;font-weight:bold;font-variant-numeric:tabular-nums}\n"
    ".grid{display:grid;grid-template-columns:1fr 1fr;gap:0 24px}\n"
    "table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}\n"
    "th,td{padding:3px 6px;border-bottom:1px solid var(--rule);text-align:left}\n"
    "td.n,th.n{text-align:right}\n"
    "th{background:#f1f4f7}\n"
    "code,.hash{font-family:'DejaVu Sans Mono',monospace;font-size:11px;word-break:break-all}\n"
    ".missing{color:var(--bad);font-weight:bold}\n"
    ".mark{color:var(--bad);font-weight:bold}\n"
    ".note{color:var(--muted)}#days td:first-child,#days .status{white-space:nowrap}\n"
    "svg{width:100%;height:auto;display:block}\n"
    "svg text{font-family:'DejaVu Sans',Verdana,sans-serif;fill:var(--ink)}\n"
    "svg .axis{stroke:var(--muted);stroke-width:1}\n"
    "svg .grid-line{stroke:var(--rule);stroke-width:1}\n"
    ".s1{fill:var(--s1);stroke:var(--s1)}.s2{fill:var(--s2);stroke:var(--s2)}"
    ".s3{fill:var(--s3);stroke:var(--s3)}.s4{fill:var(--s4);stroke:var(--s4)}\n"
    "svg polyline[class]{fill:none;stroke-width:2.5}\n"
    "svg .ring{fill:none;stroke:var(--bad);stroke-width:2}\n"
    "svg text.mark{fill:var(--bad);font-weight:bold}\n"
    "@page{size:A4;margin:10mm}\n"
    "@media print{body{font-size:8pt;margin:0;max-width:none;padding:0}"
    "h1{font-size:13pt}h2{font-size:9pt;margin:6px 0 3px}.status{font-size:11pt;padding:2px 8px;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    ".total .won{font-size:16pt}.totals{margin:3px 0}.total{padding:2px 8px}.run{margin:2px 0}"
    "th,td{padding:0 4px}ul{margin:2px 0}p{margin:3px 0}code,.hash{font-size:6pt}"
    "svg{max-height:42mm}section,table,svg{break-inside:avoid}}\n"
    "</style>\n";

// Ends inside an open title element, so whatever is written next must be the title text and its
// closing tag: Page_Start adds the escaped title, Build_Failure_Page adds FAILURE_TOP.
constexpr char PAGE_HEAD[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";

// The escape of the character that begins text[0, len) as the page writes it, or nullptr when it
// stands for itself; *n is set to how many bytes it covers. HTML's special characters become
// entities, and a byte that is not part of valid UTF-8 without control characters becomes \xHH
// (in `spare`, at least 5 bytes).
const char* Escape_Of(const char* text, size_t len, size_t* n, char* spare) {
  *n = 1;
  switch (text[0]) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      break;
  }
  size_t plain = Plain_Char_Length(text, len);
  if (plain > 0) {
    *n = plain;
    return nullptr;
  }
  Hex_Escape(static_cast<unsigned char>(text[0]), spare);
  spare[4] = '\0';
  return spare;
}

constexpr char FAILURE_TOP[] = "Settlement report: failed</title>\n";
constexpr char FAILURE_BODY[] =
    "</head>\n<body>\n<h1>Settlement report</h1>\n"
    "<div class=\"status failed\">Status: failed</div>\n<div class=\"run batch\">Business date ";
constexpr char FAILURE_DIRECTORY[] = " &middot; batch directory <code>";
constexpr char FAILURE_VERSION[] = "</code></div>\n<div class=\"run\">fare-settle ";
constexpr char FAILURE_STARTED[] = " &middot; started ";
constexpr char FAILURE_FINISHED[] = " &middot; finished ";
constexpr char FAILURE_REASON[] = "</div>\n<h2>Reason</h2>\n<p><code>";
constexpr char FAILURE_RESULT[] = "</code></p>\n<h2>Result</h2>\n<p>None: ";
constexpr char FAILURE_END[] =
    "; the operators must not be paid from this run.</p>\n</body>\n</html>\n";

// The most bytes, escaped, of each text of the run block, and of the result.
constexpr size_t SHORT_ROOM = 128;
constexpr size_t DIRECTORY_ROOM = 2048;
constexpr size_t RESULT_ROOM = 2048;

// The frame must fit with room for a reason.
static_assert(sizeof PAGE_HEAD + sizeof FAILURE_TOP + sizeof STYLE + sizeof FAILURE_BODY +
                      sizeof FAILURE_DIRECTORY + sizeof FAILURE_VERSION + sizeof FAILURE_STARTED +
                      sizeof FAILURE_FINISHED + sizeof FAILURE_REASON + sizeof FAILURE_RESULT +
                      sizeof FAILURE_END + 4 * SHORT_ROOM + DIRECTORY_ROOM + RESULT_ROOM + 256 <
                  FAILURE_PAGE_MIN,
              "FAILURE_PAGE_MIN must hold the failure page's frame and a reason");

// Adds text (or "-" for none) escaped, an escape never cut in two; stops with "..." where the
// next piece would take the page past end bytes.
void Add_Escaped(Fixed_Text* page, const char* text, size_t end) {
  if (text == nullptr || *text == '\0') text = "-";
  char spare[5];
  const size_t len = std::strlen(text);
  for (size_t i = 0, n = 0; i < len; i += n) {
    const char* escape = Escape_Of(text + i, len - i, &n, spare);
    size_t put = escape == nullptr ? n : std::strlen(escape);
    if (page->used + put + 3 > end) {
      page->Add("...");
      return;
    }
    page->Add(escape == nullptr ? text + i : escape, put);
  }
}

}  // namespace

std::string Html_Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char spare[5];
  for (size_t i = 0, n = 0; i < text.size(); i += n) {
    const char* escape = Escape_Of(text.data() + i, text.size() - i, &n, spare);
    if (escape == nullptr) {
      out.append(text.data() + i, n);
    } else {
      out += escape;
    }
  }
  return out;
}

// The body element stays open for the caller's content until Page_End is appended.
std::string Page_Start(std::string_view title) {
  return std::string(PAGE_HEAD) + Html_Escape(title) + "</title>\n" + STYLE + "</head>\n<body>\n";
}

std::string Page_End() { return "</body>\n</html>\n"; }

std::string Whole_Text(double value) {
  char text[48];
  // 48 bytes hold any double below 1e47; the figures of a page are far below that.
  double whole = std::isfinite(value) ? std::round(value) : 0.0;
  (void)std::snprintf(text, sizeof text, "%.0f", whole == 0 ? 0.0 : whole);  // never "-0"
  return text;
}

std::string Grouped(const std::string& text) {
  // The comparison counts as 1 for a leading minus: "-4102629" has size 8 and 7 digits.
  size_t digits = text.size() - (!text.empty() && text[0] == '-');
  // The whole tail must be digits. An empty text or a lone "-" has none, and in "12.5" the span
  // stops after 2 of 4 characters, so these are returned unchanged.
  if (digits == 0 || digits != std::strspn(text.c_str() + text.size() - digits, "0123456789"))
    return text;
  std::string out = text.substr(0, text.size() - digits);
  for (size_t i = 0; i < digits; ++i) {
    // A comma goes in where the digits left, this one included, are a multiple of three: with 7
    // digits before i = 1 and i = 4, giving 4,102,629. The test on i keeps "123456" from starting
    // with a comma.
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += text[text.size() - digits + i];
  }
  return out;
}

size_t Build_Failure_Page(const Failure_Page_Facts& facts, char* buffer, size_t size) noexcept {
  if (size < FAILURE_PAGE_MIN) return 0;
  Fixed_Text page{buffer, size};
  page.Add(PAGE_HEAD);
  page.Add(FAILURE_TOP);
  page.Add(STYLE);
  page.Add(FAILURE_BODY);
  Add_Escaped(&page, facts.business_date, page.used + SHORT_ROOM);
  page.Add(FAILURE_DIRECTORY);
  Add_Escaped(&page, facts.directory, page.used + DIRECTORY_ROOM);
  page.Add(FAILURE_VERSION);
  Add_Escaped(&page, facts.version, page.used + SHORT_ROOM);
  page.Add(FAILURE_STARTED);
  Add_Escaped(&page, facts.started, page.used + SHORT_ROOM);
  page.Add(FAILURE_FINISHED);
  Add_Escaped(&page, facts.finished, page.used + SHORT_ROOM);
  page.Add(FAILURE_REASON);
  // The reason gets what the result and the end leave.
  Add_Escaped(&page, facts.reason,
              page.size - (sizeof FAILURE_RESULT + RESULT_ROOM + sizeof FAILURE_END));
  page.Add(FAILURE_RESULT);
  Add_Escaped(&page, facts.result, page.used + RESULT_ROOM);
  page.Add(FAILURE_END);
  return page.used;
}
