// SPDX-License-Identifier: Apache-2.0
// The figures of the report page that the JSON report takes from the batch's counts beyond its
// own: the transfer records each payment line gave up, and the transfer cards by their number of
// records.
#pragma once

#include "report/Report_Schema.h"

// Adds to doc["transfer"], from Counts: "lines", one {"line", "records", "paid_won"} per payment
// line (5001, 7001 to 7005), and "cards_by_records", [records, cards] pairs in ascending order of
// records, for every number of records some card has.
void Add_Page_Figures(Report_Json* doc);
