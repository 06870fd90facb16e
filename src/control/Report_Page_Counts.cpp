// Adding the report page's own figures to the JSON report.
#include "control/Report_Page_Counts.h"

#include "batch/Batch_State.h"

// Adds the per-line transfer figures and the card counts to the transfer object, which
// Put_Transfer_And_Totals must have filled first; its room for eight fields covers these two.
void Add_Page_Figures(Report_Json* doc) {
  static const int LINES[6] = {5001, 7001, 7002, 7003, 7004, 7005};
  Report_Json lines = Report_Json::array();
  for (int i = 0; i < 6; ++i) {
    lines.push_back({{"line", LINES[i]},
                     {"records", Counts.transfer_line_records[i]},
                     {"paid_won", Counts.transfer_line_paid_won[i]}});
  }
  Report_Json cards = Report_Json::array();
  // Slots with no cards are skipped, so Read_Transfer gets back only [records, cards] pairs that
  // occurred.
  for (long long n = 1; n < 64; ++n) {
    if (Counts.cards_by_records[n] != 0) cards.push_back({n, Counts.cards_by_records[n]});
  }
  for (const auto& [records, count] : Counts.large_cards_by_records)
    cards.push_back({records, count});
  Report_Json& transfer = (*doc)["transfer"];
  transfer["lines"] = std::move(lines);
  transfer["cards_by_records"] = std::move(cards);
}
