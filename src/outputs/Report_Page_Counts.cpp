// SPDX-License-Identifier: Apache-2.0
// Adding the report page's own figures to the JSON report.
#include "outputs/Report_Page_Counts.h"

#include <nlohmann/json.hpp>

#include "batch/Batch_State.h"

namespace {

// Appends the pair [records, cards] to the array a. Made empty in place and filled there: a
// non-empty container destroyed after a failed allocation would allocate again (see
// Settlement_Json.cpp).
void Put_Pair(Report_Json* a, long long records, long long cards) {
  a->push_back(Report_Json::array());
  Report_Json& pair = a->back();
  pair.push_back(records);
  pair.push_back(cards);
}

}  // namespace

void Add_Page_Figures(Report_Json* doc) {
  static const int LINES[6] = {5001, 7001, 7002, 7003, 7004, 7005};
  Report_Json& transfer = (*doc)[FIELD_TRANSFER];
  Report_Json& lines = transfer[FIELD_LINES] = Report_Json::array();
  for (int i = 0; i < 6; ++i) {
    lines.push_back(Report_Json::object());
    Report_Json& line = lines.back();
    line[FIELD_LINE] = LINES[i];
    line[FIELD_RECORDS] = Counts.transfer_line_records[i];
    line[FIELD_PAID_WON] = Counts.transfer_line_paid_won[i];
  }
  Report_Json& cards = transfer[FIELD_CARDS_BY_RECORDS] = Report_Json::array();
  for (long long n = 1; n < SMALL_CARD_RECORDS; ++n) {
    if (Counts.cards_by_records[n] != 0) Put_Pair(&cards, n, Counts.cards_by_records[n]);
  }
  for (const auto& [records, count] : Counts.large_cards_by_records)
    Put_Pair(&cards, records, count);
}
