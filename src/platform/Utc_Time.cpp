// SPDX-License-Identifier: Apache-2.0
// The UTC wall clock.
#include "platform/Utc_Time.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

// Reads the system clock in whole seconds and formats it as UTC; the string form calls the buffer
// form, so the format is made in one place.
void Utc_Now_Iso8601(char* text, size_t size) noexcept {
  if (size == 0) return;
  text[0] = '\0';
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char formed[32];
  int n = std::snprintf(formed, sizeof formed, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // n leaves out the terminator, so size must exceed it and n + 1 bytes are copied: 21 for a
  // 20-character time.
  if (n > 0 && static_cast<size_t>(n) < size) std::memcpy(text, formed, static_cast<size_t>(n) + 1);
}

std::string Utc_Now_Iso8601() {
  char text[32];
  Utc_Now_Iso8601(text, sizeof text);
  return text;
}
