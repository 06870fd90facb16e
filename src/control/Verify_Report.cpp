// Reading the JSON report with nlohmann::json, by the field names of Report_Schema.h.
#include "control/Verify_Report.h"

#include <nlohmann/json.hpp>

#include "report/Report_Schema.h"

using Json = nlohmann::json;

namespace {

// Reads one entry of the files array. Throws Json::exception when a field is absent or mistyped.
Reported_File Reported(const Json& entry) {
  Reported_File file;
  file.name = entry.at(FIELD_NAME).get<std::string>();
  file.present = entry.at(FIELD_STATUS).get<std::string>() != FILE_STATUS_MISSING;
  if (file.present) {
    file.size = entry.at(FIELD_SIZE).get<long long>();
    file.sha256 = entry.at(FIELD_SHA256).get<std::string>();
  }
  return file;
}

}  // namespace

bool Is_Settled_Status(const std::string& status) {
  return status == STATUS_SETTLED || status == STATUS_SETTLED_WITH_WARNINGS;
}

bool Parse_Run_Report(const std::string& text, Run_Report* report, std::string* error) {
  try {
    // The rejected lines, which may be millions, are dropped as they are parsed.
    auto keep = [](int depth, Json::parse_event_t event, Json& parsed) {
      return !(event == Json::parse_event_t::key && depth == 1 && parsed == FIELD_REJECTED);
    };
    Json doc = Json::parse(text, keep);
    report->status = doc.at(FIELD_STATUS).get<std::string>();
    if (!Is_Settled_Status(report->status)) {
      if (doc.contains(FIELD_FAILURE_REASON) && doc[FIELD_FAILURE_REASON].is_string())
        report->failure_reason = doc[FIELD_FAILURE_REASON].get<std::string>();
      return true;  // a failed run records no files
    }
    report->files.clear();
    for (const Json& entry : doc.at(FIELD_FILES)) report->files.push_back(Reported(entry));
    return true;
  } catch (const Json::exception& e) {
    *error = e.what();
    return false;
  }
}
