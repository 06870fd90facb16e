// SPDX-License-Identifier: Apache-2.0
// Comparing two JSON reports figure by figure, as the archived day's format reads them, where a
// byte comparison would fail on a report written by another version.
#pragma once

#include <string>

// Compares the figures of archived (the JSON report on disk) with those of settled (the report
// the re-settlement renders). The archive link and the transfer history's digest, which the
// re-settlement does not render, are left out; every other field of archived must hold the same
// value in settled, and with current set (the day's format is the one this version writes) settled
// may hold no field archived lacks. Returns "figures match", or the first field that differs.
std::string Compare_Json_Figures(const std::string& archived, const std::string& settled,
                                 bool current, bool* differs);
