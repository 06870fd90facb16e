// SPDX-License-Identifier: Apache-2.0
// Calendar days of the local time zone (TZ is honoured), for --date yesterday and today.
#pragma once

#include <string>

// Returns the local calendar day days_from_today days from today as "YYYY-MM-DD" (-1 for
// yesterday, 0 for today), or "" when the clock or the time zone cannot give it.
std::string Local_Day(int days_from_today);
