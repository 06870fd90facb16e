// SPDX-License-Identifier: Apache-2.0
// Comparing two JSON reports figure by figure, as the archived day's format reads them, where a
// byte comparison would fail on a report written by another version.
#pragma once

#include <string>

// Compares the figures of archived (the JSON report on disk, written by a version of another
// format) with those of settled (the report the re-settlement renders). The format number, the
// archive link and the transfer history's digest (checked on their own) are left out; every other
// field of archived must hold the same value in settled, which may hold fields of its own format
// besides. Returns "figures match", or the first field that differs with both values.
std::string Compare_Json_Figures(const std::string& archived, const std::string& settled,
                                 bool* differs);
