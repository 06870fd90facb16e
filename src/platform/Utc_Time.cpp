// SPDX-License-Identifier: Apache-2.0
// The UTC wall clock.
#include "platform/Utc_Time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

// Converts the system clock to whole seconds, then to UTC fields in a local buffer, so concurrent
// calls share nothing.
std::string Utc_Now_Iso8601() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0: 126 and 11 print as 2026-12.
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}
