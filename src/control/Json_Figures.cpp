// SPDX-License-Identifier: Apache-2.0
// The figure by figure comparison of two JSON reports, field by field, naming the first path that
// differs.
#include "control/Json_Figures.h"

#include <nlohmann/json.hpp>

#include "platform/Diagnostics.h"
#include "report/Report_Schema.h"

namespace {

// A value as JSON text, cut short when long.
std::string Shown(const Report_Json& value) {
  constexpr size_t LONGEST = 80;
  std::string text = value.dump();
  if (text.size() > LONGEST) text = text.substr(0, LONGEST) + "...";
  return text;
}

// Returns the path of the field key inside path.
std::string Inner(const std::string& path, const std::string& key) {
  if (path.empty()) return key;
  std::string inner = path;
  inner += '.';
  inner += key;
  return inner;
}

// Returns the path of the first value of archived that settled does not hold alike, with both
// values, or an empty string.
std::string First_Difference(const Report_Json& archived, const Report_Json& settled,
                             const std::string& path) {
  if (archived.is_object() && settled.is_object()) {
    for (const auto& [key, value] : archived.items()) {
      std::string inner = Inner(path, key);
      if (!settled.contains(key)) return inner + ": not in the re-settlement's report";
      std::string found = First_Difference(value, settled.at(key), inner);
      if (!found.empty()) return found;
    }
    return std::string();
  }
  if (archived.is_array() && settled.is_array()) {
    for (size_t i = 0; i < archived.size() && i < settled.size(); ++i) {
      std::string found =
          First_Difference(archived[i], settled[i], path + "[" + std::to_string(i) + "]");
      if (!found.empty()) return found;
    }
    if (archived.size() != settled.size()) return path + " (its length)";
    return std::string();
  }
  if (archived == settled) return std::string();
  return path + ": holds " + Shown(archived) + ", the payment files settle to " + Shown(settled);
}

Report_Json Parse_Figures(const std::string& text, const char* which) {
  Report_Json doc = Report_Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Fail_Run(std::string(which) + " is not a JSON object");
  }
  doc.erase(FIELD_FORMAT);  // the version's, not a figure of the day
  doc.erase(FIELD_ARCHIVE);
  doc.erase(FIELD_TRANSFER_HISTORY);
  return doc;
}

}  // namespace

std::string Compare_Json_Figures(const std::string& archived, const std::string& settled,
                                 bool* differs) {
  const Report_Json on_disk = Parse_Figures(archived, "Settlement_Report.json");
  const Report_Json again = Parse_Figures(settled, "the re-settlement's report");
  const std::string path = First_Difference(on_disk, again, std::string());
  *differs = !path.empty();
  if (!*differs) return "figures match";
  return "figures differ at " + path;
}
