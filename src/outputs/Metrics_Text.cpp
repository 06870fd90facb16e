// SPDX-License-Identifier: Apache-2.0
// The Prometheus text pieces of the metrics file.
#include "outputs/Metrics_Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns true when line (up to its line feed) starts with "PREFIXNAME" followed by one of the
// bytes in after.
bool Names(const char* line, const char* prefix, const char* name, const char* after) {
  size_t p = std::strlen(prefix), n = std::strlen(name);
  return std::strncmp(line, prefix, p) == 0 && std::strncmp(line + p, name, n) == 0 &&
         line[p + n] != '\0' && std::strchr(after, line[p + n]) != nullptr;
}

// Returns true when line is the head or a sample of the metric name.
bool Of_Metric(const char* line, const char* name) {
  return Names(line, "", name, " {") || Names(line, "# HELP ", name, " \n") ||
         Names(line, "# TYPE ", name, " \n");
}

}  // namespace

void Add_Head(Fixed_Text* text, const char* name, const char* help) noexcept {
  char line[512];
  (void)std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s gauge\n", name, help, name);
  text->Add_Cut(line);
}

void Add_Sample(Fixed_Text* text, const char* name, const char* labels, long long value) noexcept {
  char line[512];
  (void)std::snprintf(line, sizeof line, "%s%s %lld\n", name, labels, value);
  text->Add_Cut(line);
}

void Add_Gauge(Fixed_Text* text, const char* name, const char* help, long long value) noexcept {
  Add_Head(text, name, help);
  Add_Sample(text, name, "", value);
}

void Add_One_Of(Fixed_Text* text, const char* name, const char* help, const char* label,
                const char* const* values, int count, int chosen) noexcept {
  Add_Head(text, name, help);
  for (int i = 0; i < count; ++i) {
    char labels[128];
    (void)std::snprintf(labels, sizeof labels, "{%s=\"%s\"}", label, values[i]);
    Add_Sample(text, name, labels, i == chosen ? 1 : 0);
  }
}

bool Gauge_In(const char* old, const char* name, long long* value) noexcept {
  size_t n = std::strlen(name);
  for (const char* line = old; *line != '\0';) {
    if (std::strncmp(line, name, n) == 0 && line[n] == ' ') {
      *value = std::strtoll(line + n + 1, nullptr, 10);
      return true;
    }
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return false;
}

void Add_All_But(Fixed_Text* text, const char* old, const char* name) noexcept {
  for (const char* line = old; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    size_t len = end == nullptr ? std::strlen(line) : static_cast<size_t>(end - line) + 1;
    if (!Of_Metric(line, name)) (void)text->Add(line, len);
    line += len;
  }
  // A last line without its line feed gets one, so that what follows starts a line.
  if (text->used > 0 && text->text[text->used - 1] != '\n') (void)text->Add("\n");
}
