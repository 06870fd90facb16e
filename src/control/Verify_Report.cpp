// Reading the JSON report with nlohmann::json. Every field name --verify depends on is below.
#include "control/Verify_Report.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

constexpr char STATUS[] = "status";
constexpr char FAILURE_REASON[] = "failure_reason";
constexpr char FILES[] = "files";
constexpr char FILE_NAME[] = "name";
constexpr char FILE_STATUS[] = "status";
constexpr char FILE_SIZE[] = "size";
constexpr char FILE_SHA256[] = "sha256";
constexpr char REJECTED[] = "rejected";     // not needed here
constexpr char FILE_MISSING[] = "missing";  // the file status of a file missing at the run

// Reads one entry of the files array. Throws Json::exception when a field is absent or mistyped.
Reported_File Reported(const Json& entry) {
  Reported_File file;
  file.name = entry.at(FILE_NAME).get<std::string>();
  file.present = entry.at(FILE_STATUS).get<std::string>() != FILE_MISSING;
  if (file.present) {
    file.size = entry.at(FILE_SIZE).get<long long>();
    file.sha256 = entry.at(FILE_SHA256).get<std::string>();
  }
  return file;
}

}  // namespace

bool Is_Settled_Status(const std::string& status) {
  return status == "settled" || status == "settled with warnings";
}

bool Parse_Run_Report(const std::string& text, Run_Report* report, std::string* error) {
  try {
    // The rejected lines, which may be millions, are dropped as they are parsed.
    auto keep = [](int depth, Json::parse_event_t event, Json& parsed) {
      return !(event == Json::parse_event_t::key && depth == 1 && parsed == REJECTED);
    };
    Json doc = Json::parse(text, keep);
    report->status = doc.at(STATUS).get<std::string>();
    if (!Is_Settled_Status(report->status)) {
      if (doc.contains(FAILURE_REASON) && doc[FAILURE_REASON].is_string())
        report->failure_reason = doc[FAILURE_REASON].get<std::string>();
      return true;  // a failed run records no files
    }
    report->files.clear();
    for (const Json& entry : doc.at(FILES)) report->files.push_back(Reported(entry));
    return true;
  } catch (const Json::exception& e) {
    *error = e.what();
    return false;
  }
}
