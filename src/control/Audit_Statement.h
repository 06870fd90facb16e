// SPDX-License-Identifier: Apache-2.0
// The audit's period statement: per month and for the whole period, each operator's totals and
// records, the days with warnings and the corrections, each correction named with its
// difference to the entry it corrects; as text lines and as a JSON document.
#pragma once

#include <string>
#include <vector>

#include "control/Audit_Entries.h"

// What the audit found of one entry: its problems, each a line without the entry's name.
struct Entry_Verdict {
  std::string signature;  // "signed by key FP", or "signature not checked"
  std::vector<std::string> problems;
  bool signature_problem = false;
};

// Returns the statement's text lines for the audited entries (in order) with their verdicts,
// ending with "audited: N days" or "NOT audited: M problems".
std::string Statement_Text(const std::vector<const Audit_Entry*>& entries,
                           const std::vector<Entry_Verdict>& verdicts);

// Returns the same statement as a JSON document, with each entry's verdict and the exit status.
std::string Statement_Json(const std::vector<const Audit_Entry*>& entries,
                           const std::vector<Entry_Verdict>& verdicts, int exit_status);
