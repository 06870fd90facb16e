// SPDX-License-Identifier: Apache-2.0
// The wall clock as the reports print it: ISO 8601 in UTC, to the second.
#pragma once

#include <string>

// Returns the current time as "YYYY-MM-DDTHH:MM:SSZ", e.g. "2026-12-22T09:15:02Z".
std::string Utc_Now_Iso8601();
