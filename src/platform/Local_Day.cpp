// SPDX-License-Identifier: Apache-2.0
// The local calendar day, from the C library's local time.
#include "platform/Local_Day.h"

#include <ctime>

std::string Local_Day(int days_from_today) {
  std::time_t now = std::time(nullptr);
  std::tm day{};
#ifdef _WIN32
  _tzset();
  if (now == static_cast<std::time_t>(-1) || localtime_s(&day, &now) != 0) return "";
#else
  tzset();
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &day) == nullptr) return "";
#endif
  // Noon of the day asked for: no change of summer time moves noon into another day.
  day.tm_mday += days_from_today;
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  if (std::mktime(&day) == static_cast<std::time_t>(-1)) return "";
  char text[16];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return n == 10 ? std::string(text, n) : std::string();
}
