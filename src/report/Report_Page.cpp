// SPDX-License-Identifier: Apache-2.0
// One day's HTML settlement page, from the figures Read_Day takes from its document.
#include "report/Report_Page.h"

#include "report/Html_Parts.h"
#include "report/Report_Page_Fields.h"

namespace {

// Returns the CSS class and the words of a status.
const char* Status_Class(const std::string& status) {
  if (status == STATUS_SETTLED) return "settled";
  if (status == STATUS_SETTLED_WITH_WARNINGS) return "warnings";
  return "failed";  // failed, or a status this page does not know
}

// Gives finished HTML: the fixed words carry no markup characters and the variable parts are
// escaped here. Header_And_Totals therefore inserts the result as it stands; escaping it again
// would show the character references as text.
std::string Status_Words(const Day_Figures& d) {
  if (d.status == STATUS_SETTLED) return "Settled";
  if (d.status == STATUS_SETTLED_WITH_WARNINGS) {
    // A figure that is not known counts as 0, so Attention_Words leaves its part out. With neither
    // count above 0 the words are empty and the brackets go too, leaving plain "Settled with
    // warnings".
    auto count = [](const Figure& f) { return f.Known() ? static_cast<long long>(f.value) : 0; };
    std::string words = Attention_Words(count(d.warnings_total), count(d.rejected_total));
    return "Settled with warnings" + (words.empty() ? "" : " (" + Html_Escape(words) + ")");
  }
  if (d.status == STATUS_FAILED) return "Failed";
  return "Unknown status: " + Html_Escape(d.status.empty() ? "none" : d.status);
}

// Cell and Num_Cell escape what they get, so callers hand over raw text; markup passed in would
// show as text. A cell that needs tags inside, such as a code element, is written out by its
// section instead.
std::string Cell(const std::string& text) { return "<td>" + Html_Escape(text) + "</td>"; }
// Works from the figure's text, not its value, so the digits shown do not pass through a double.
// Grouped hands back text that is not a whole number unchanged.
std::string Num_Cell(const Figure& f) {
  return "<td class=\"n\">" + Html_Escape(Grouped(f.text)) + "</td>";
}

std::string Header_And_Totals(const Day_Figures& d) {
  std::string h = "<h1>Settlement report</h1>\n<div class=\"status " +
                  std::string(Status_Class(d.status)) + "\">Status: " + Status_Words(d) +
                  "</div>\n";
  // The batch line is left out only when both date and directory are empty; if one of them is
  // there, the other shows as "-".
  if (!d.business_date.empty() || !d.directory.empty()) {
    h += "<div class=\"run batch\">Business date " +
         Html_Escape(d.business_date.empty() ? "-" : d.business_date) +
         " &middot; batch directory <code>" + Html_Escape(d.directory.empty() ? "-" : d.directory) +
         "</code></div>\n";
  }
  h += "<div class=\"run\">fare-settle " + Html_Escape(d.version.empty() ? "-" : d.version) +
       " &middot; started " + Html_Escape(d.started.empty() ? "-" : d.started) +
       " &middot; finished " + Html_Escape(d.finished.empty() ? "-" : d.finished) +
       " &middot; go-ahead: " + Html_Escape(d.go_ahead.empty() ? "-" : d.go_ahead) + "</div>\n";
  if (!d.repeats.empty()) {
    h += "<div class=\"run repeats\">The payment files are those settled on " +
         Html_Escape(d.repeats) + ": the same taps settled again</div>\n";
  }
  // The reason depends on its own text, not on the status, so whatever status a document has, a
  // reason it gives is shown.
  if (!d.failure_reason.empty())
    h += "<h2>Reason</h2>\n<p><code>" + Html_Escape(d.failure_reason) + "</code></p>\n";
  h += "<div class=\"totals\">\n";
  h += "<div class=\"total\"><div class=\"label\">Bus operator (route 5001), Won</div>"
       "<div class=\"won\" id=\"bus-total\">" +
       Html_Escape(Grouped(d.bus_won.text)) + "</div><div class=\"note\">last tag " +
       Html_Escape(d.bus_last_tag.text) + "</div></div>\n";
  // The closing tags at the end of this text end the metro box and also the "totals" block opened
  // above, so a further total has to go in before the last one.
  h += "<div class=\"total\"><div class=\"label\">Metro operator (lines 7001 to 7005), Won</div>"
       "<div class=\"won\" id=\"metro-total\">" +
       Html_Escape(Grouped(d.metro_won.text)) + "</div><div class=\"note\">last tag " +
       Html_Escape(d.metro_last_tag.text) + "</div></div>\n</div>\n";
  return h;
}

// The lines' table and chart: ordinary fares per line, and the transfer records each line gave
// up with the Won they paid. The transfer credit goes by a record's mode, not by its line, so it
// is shown as the split below, not per line.
std::string Lines_Section(const Day_Figures& d) {
  std::string s =
      "<section>\n<h2>Lines</h2>\n<table id=\"lines\">\n<tr><th>Line</th>"
      "<th class=\"n\">Ordinary records</th><th class=\"n\">Ordinary Won</th>"
      "<th class=\"n\">Transfer records</th><th class=\"n\">Transfer Won paid</th></tr>\n";
  // Labels and both value lists get one entry per line in the same pass. Bar_Chart_Svg pairs them
  // by index, so a row skipped in one list would shift the bars against their labels.
  std::vector<std::string> labels;
  Chart_Series ordinary{"ordinary Won", "s1", {}};
  Chart_Series transfer{"transfer Won paid", "s2", {}};
  for (const Line_Row& l : d.lines) {
    s += "<tr>" + Cell(std::to_string(l.line)) + Num_Cell(l.ordinary_records) +
         Num_Cell(l.ordinary_won) + Num_Cell(l.transfer_records) + Num_Cell(l.transfer_paid_won) +
         "</tr>\n";
    labels.push_back(std::to_string(l.line));
    // The bar chart has no gap for a missing value: a NaN would end up in the coordinates of its
    // shapes. An unknown figure is therefore drawn as 0, while the table cell keeps the figure's
    // own text.
    ordinary.values.push_back(l.ordinary_won.Known() ? l.ordinary_won.value : 0);
    transfer.values.push_back(l.transfer_paid_won.Known() ? l.transfer_paid_won.value : 0);
  }
  // Table and chart stand in separate sections, which become neighbouring children of the "grid"
  // block that Render_Day_Page puts round the result.
  s += "</table>\n</section>\n<section>\n";
  s += Bar_Chart_Svg("Won per line", labels, {ordinary, transfer});
  return s + "</section>\n";
}

// One line by the transfer figures: the split credits each fare by the card's cumulative fares, so
// the credit need not equal what the cards paid, and the page says by how much it does not.
std::string Credit_Note(const Day_Figures& d) {
  const Figure& diff = d.credited_minus_paid;
  if (!diff.Known()) return "";
  // The words state the direction, so the sign is dropped from the amount. A text of "-1500" with
  // the value -1500 gives "falls short of what the cards paid by 1,500 Won". The direction comes
  // from the value, the digits from the text.
  std::string amount = diff.text[0] == '-' ? diff.text.substr(1) : diff.text;
  std::string how = diff.value > 0 ? "exceeds what the cards paid by " + Grouped(amount) + " Won"
                    : diff.value < 0
                        ? "falls short of what the cards paid by " + Grouped(amount) + " Won"
                        : "equals what the cards paid";
  return "<p class=\"note\" id=\"credit-note\">The transfer credit " + Html_Escape(how) +
         ": a share grows with the card's fares paid so far, so the shares need not add up to "
         "what a card paid.</p>\n";
}

std::string Transfer_Section(const Day_Figures& d) {
  std::string s = "<section>\n<h2>Transfer split</h2>\n<table id=\"transfer\">\n";
  // Appends to s directly, so the order of the calls is the order of the rows. The label goes in
  // without escaping, which suits only fixed texts like those below.
  auto row = [&](const char* label, const Figure& f) {
    s += "<tr><td>" + std::string(label) + "</td>" + Num_Cell(f) + "</tr>\n";
  };
  row("transfer cards", d.transfer_cards);
  row("transfer records", d.transfer_records);
  row("Won paid", d.transfer_paid);
  row("Won credited to bus", d.credited_bus);
  row("Won credited to metro", d.credited_metro);
  row("Won credited minus paid", d.credited_minus_paid);
  s += "</table>\n" + Credit_Note(d);
  auto value = [](const Figure& f) { return f.Known() ? f.value : 0; };
  // The three values must stand in the order of the three labels. With a single series the chart
  // draws no legend.
  s += Bar_Chart_Svg(
      "Transfer Won", {"paid", "credited to bus", "credited to metro"},
      {Chart_Series{
          "Won", "s3", {value(d.transfer_paid), value(d.credited_bus), value(d.credited_metro)}}});
  s += "</section>\n<section>\n<h2>Records per transfer card</h2>\n";
  std::vector<std::string> labels;
  Chart_Series cards{"cards", "s4", {}};
  for (const auto& [records, count] : d.cards_by_records) {
    labels.push_back(records.text);
    cards.values.push_back(count.Known() ? count.value : 0);
  }
  // Without this case an empty list would still draw a chart frame, with an axis from 0 to 1 and
  // no bars.
  if (labels.empty()) {
    s += "<p class=\"note\">No figures of cards by records in this report.</p>\n";
  } else {
    s += Bar_Chart_Svg("Cards by number of records", labels, {cards});
  }
  return s + "</section>\n";
}

std::string Files_Section(const Day_Figures& d) {
  std::string s =
      "<section>\n<h2>Payment files</h2>\n<table id=\"files\">\n<tr><th>File</th>"
      "<th>Status</th><th class=\"n\">Bytes</th><th class=\"n\">Lines</th>"
      "<th class=\"n\">Records</th><th class=\"n\">Blank</th>"
      "<th class=\"n\">Rejected</th><th>SHA-256</th></tr>\n";
  for (const File_Row& f : d.files) {
    // Any status but the present one gets the "missing" class, and the cell still shows the
    // document's own word for it.
    bool present = f.status == FILE_STATUS_PRESENT;
    s += "<tr>" + Cell(f.name) + "<td" + (present ? "" : " class=\"missing\"") + ">" +
         Html_Escape(f.status) + "</td>" + Num_Cell(f.size) + Num_Cell(f.lines_read) +
         Num_Cell(f.records_loaded) + Num_Cell(f.blank_lines) + Num_Cell(f.lines_rejected) +
         "<td class=\"hash\">" + Html_Escape(f.sha256.empty() ? "-" : f.sha256) + "</td></tr>\n";
  }
  s += "</table>\n";
  if (!d.checks.empty()) {
    s += "<h2>Checks</h2>\n<ul id=\"checks\">\n";
    // checks and checks_balanced are parallel lists read with one index, so checks_balanced needs
    // an entry for every check; one that is not balanced gets the "mark" class.
    for (size_t i = 0; i < d.checks.size(); ++i) {
      s += std::string("<li") + (d.checks_balanced[i] ? "" : " class=\"mark\"") + ">" +
           Html_Escape(d.checks[i]) + "</li>\n";
    }
    s += "</ul>\n";
  }
  return s + "</section>\n";
}

std::string Warnings_Section(const Day_Figures& d) {
  std::string s = "<section>\n<h2>Warnings</h2>\n";
  if (d.warnings.empty()) {
    s += "<p>None.</p>\n";
  } else {
    s += "<table id=\"warnings\">\n<tr><th>File</th><th>Kind</th><th class=\"n\">Count</th>"
         "<th>First lines</th></tr>\n";
    for (const Warning_Row& w : d.warnings) {
      // A warning without a file name is shown as belonging to "the run".
      s += "<tr>" + Cell(w.file.empty() ? "the run" : w.file) + Cell(w.kind) + Num_Cell(w.count) +
           "<td>";
      for (size_t i = 0; i < w.first.size(); ++i) {
        s += (i == 0 ? "" : "<br>") + Html_Escape(w.first[i].first) + ": <code>" +
             Html_Escape(w.first[i].second) + "</code>";
      }
      // The ellipsis says that more lines exist than are listed: a count of 12 with 5 lines listed
      // gets it, a count of 5 does not. With no line listed there is nothing to continue, so the
      // cell stays empty.
      if (w.count.Known() && w.count.value > static_cast<double>(w.first.size()) &&
          !w.first.empty())
        s += "<br>&hellip;";
      s += "</td></tr>\n";
    }
    s += "</table>\n";
  }
  // This heading stands outside the condition below, so the page states the number of rejected
  // lines even when it has no table of them.
  s += "<h2>Rejected lines: " + Html_Escape(Grouped(d.rejected_total.text)) + "</h2>\n";
  if (!d.rejected.empty()) {
    s += "<table id=\"rejected\">\n<tr><th>File</th><th class=\"n\">Line</th><th>Reason</th>"
         "<th>Text</th></tr>\n";
    for (const Rejected_Row& r : d.rejected) {
      s += "<tr>" + Cell(r.file) + Num_Cell(r.line) + Cell(r.reason) + "<td><code>" +
           Html_Escape(r.text) + "</code></td></tr>\n";
    }
    s += "</table>\n";
    for (const Rejected_Group_Row& g : d.rejected_groups) {
      // A group shown in full needs no note, and past this test the difference below is above
      // zero. A count of 1250 with 20 shown reads "the first 20 of 1,250 are shown; 1,230 more".
      if (g.count <= g.shown) continue;
      s += "<p class=\"note\">" + Html_Escape(g.file) + ", " + Html_Escape(g.reason) +
           ": the first " + std::to_string(g.shown) + " of " + Grouped(std::to_string(g.count)) +
           " are shown; " + Grouped(std::to_string(g.count - g.shown)) +
           " more are in Settlement_Report.txt.</p>\n";
    }
  }
  return s + "</section>\n";
}

}  // namespace

const char* Settled_Status(long long warnings, long long rejected) {
  return warnings > 0 || rejected > 0 ? STATUS_SETTLED_WITH_WARNINGS : STATUS_SETTLED;
}

std::string Attention_Words(long long warnings, long long rejected) {
  auto counted = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
  };
  std::string words;
  // A count of zero or less adds nothing, and the comma needs both parts: 0 and 1 give "1 rejected
  // line". The words passed to counted bring their own leading space.
  if (warnings > 0) words = counted(warnings, " warning", " warnings");
  if (warnings > 0 && rejected > 0) words += ", ";
  if (rejected > 0) words += counted(rejected, " rejected line", " rejected lines");
  return words;
}

std::string Render_Day_Page(const Report_Json& day) {
  Day_Figures d = Read_Day(day);
  // The status goes in raw because Page_Start escapes the title.
  std::string page = Page_Start("Settlement report: " + (d.status.empty() ? "?" : d.status));
  page += Header_And_Totals(d);
  // Only a failed day loses these sections; a status the page does not know still gets them.
  // Warnings and rejected lines follow below for every status.
  if (d.status != STATUS_FAILED) {
    page += "<div class=\"grid\">\n" + Lines_Section(d) + "</div>\n";
    page += "<div class=\"grid\">\n" + Transfer_Section(d) + "</div>\n";
    page += Files_Section(d);
  }
  page += Warnings_Section(d);
  return page + Page_End();
}
