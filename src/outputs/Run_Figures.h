// SPDX-License-Identifier: Apache-2.0
// The figures of a run that the text and the JSON report both show, built once from Counts and the
// totals: the three checks, the warnings by whom and kind, the go-ahead and each file's status.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Output_File.h"

// One check: a whole against its ordinary and its transfer part.
struct Check_Figures {
  const char* name;         // "records", "bus total", "metro total"
  const char* whole_label;  // what the text report puts before the whole: "loaded " or ""
  Wide_Int whole;
  int64_t ordinary;
  int64_t transfer;
  bool Balanced() const { return whole == static_cast<Wide_Int>(ordinary) + transfer; }
};

// Returns the run's checks: the records loaded against the ordinary and the transfer records, and
// each operator's total against its ordinary and its transfer credit.
std::array<Check_Figures, 3> Run_Checks(const Batch_Counts& c);

// Calls visit(file, kind, tally) for every kind of warning that occurred, the run's own first
// (file null), then each payment file's in loading order.
template <typename Visit>
void For_Each_Warning(const Batch_Counts& c, Visit visit) {
  auto visit_all = [&](const char* file, const Warning_Tally tallies[]) {
    for (int k = 0; k < WARNING_KIND_COUNT; ++k) {
      if (tallies[k].count != 0) visit(file, static_cast<Warning_Kind>(k), tallies[k]);
    }
  };
  visit_all(nullptr, c.run_warnings.data());
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) visit_all(PAYMENT_FILES[i], c.warnings[i].data());
}

// Returns the go-ahead outcome as the reports give it: "received at poll N" or "not received
// after 180 polls; settled anyway".
std::string Go_Ahead_Text(const Run_Identity& run);

// Returns "present", "missing" or "changed while being read".
std::string File_Status_Text(const File_Digest& d);
