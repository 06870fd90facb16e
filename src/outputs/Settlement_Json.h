// SPDX-License-Identifier: Apache-2.0
// "Settlement_Report.json": every figure of the text report once, as one JSON document with a
// "format" version, for scripts. Its fields are listed in the README.
#pragma once

#include <string>

// The version of the document's layout; a field that changes meaning raises it.
constexpr int SETTLEMENT_JSON_FORMAT = 1;

// Returns the document of a settled run from Counts and the totals, without the "rejected" array
// (which Write_Settlement_Json streams after it, one line at a time).
std::string Settlement_Json_Head();

// Writes "Settlement_Report.html", synced: the page of the document that Settlement_Json_Head built
// last (which it must have built), with the first rejected lines. Throws Run_Failure when it
// cannot be written.
void Write_Report_Page();

// Writes "Settlement_Report.json", synced, and when copy is not null also appends its bytes to
// *copy. Throws Run_Failure when it cannot be written.
void Write_Settlement_Json(std::string* copy = nullptr);
