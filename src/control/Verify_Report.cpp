// Reading the JSON report with nlohmann::json. Every field name --verify depends on is below.
#include "control/Verify_Report.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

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
constexpr char FILE_CHANGED[] = "changed while being read";
constexpr char RUN[] = "run";
constexpr char RUN_VERSION[] = "version";
constexpr char RUN_STARTED[] = "started";
constexpr char RUN_FINISHED[] = "finished";
constexpr char RUN_GO_AHEAD_POLL[] = "go_ahead_poll";  // null when the go-ahead never came

// A number the report may not hold: a fraction, an exponent, or beyond the 64-bit range.
struct Bad_Number : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws Bad_Number for the first number in value, at any depth, that is not an integer in the
// signed 64-bit range; path names where it stands.
void Check_Integers(const Json& value, const std::string& path) {
  if (value.is_structured()) {
    if (value.is_object()) {
      for (const auto& [key, item] : value.items()) {
        std::string inner = path;
        inner += '.';
        inner += key;
        Check_Integers(item, inner);
      }
    } else {
      size_t i = 0;
      for (const Json& item : value) Check_Integers(item, path + "[" + std::to_string(i++) + "]");
    }
    return;
  }
  if (!value.is_number()) return;
  bool in_range = value.is_number_integer() &&
                  (!value.is_number_unsigned() ||
                   value.get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()});
  if (!in_range) {
    throw Bad_Number(path.substr(1) + ": " + value.dump() +
                     " is not an integer in the signed 64-bit range");
  }
}

// Reads one entry of the files array. Throws Json::exception when a field is absent or mistyped.
Reported_File Reported(const Json& entry) {
  Reported_File file;
  file.name = entry.at(FILE_NAME).get<std::string>();
  const std::string status = entry.at(FILE_STATUS).get<std::string>();
  file.present = status != FILE_MISSING;
  file.changed = status == FILE_CHANGED;
  if (file.present) {
    file.size = entry.at(FILE_SIZE).get<long long>();
    if (file.size < 0) throw Bad_Number(file.name + ": size " + std::to_string(file.size));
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
    Check_Integers(doc, "");
    report->status = doc.at(STATUS).get<std::string>();
    if (!Is_Settled_Status(report->status)) {
      if (doc.contains(FAILURE_REASON) && doc[FAILURE_REASON].is_string())
        report->failure_reason = doc[FAILURE_REASON].get<std::string>();
      return true;  // a failed run records no files
    }
    report->files.clear();
    for (const Json& entry : doc.at(FILES)) report->files.push_back(Reported(entry));
    const Json& run = doc.at(RUN);
    report->version = run.at(RUN_VERSION).get<std::string>();
    report->started = run.at(RUN_STARTED).get<std::string>();
    report->finished = run.at(RUN_FINISHED).get<std::string>();
    const Json& poll = run.at(RUN_GO_AHEAD_POLL);
    const int64_t go_ahead_poll = poll.is_null() ? 0 : poll.get<int64_t>();
    if (go_ahead_poll < 0 || go_ahead_poll > std::numeric_limits<int>::max()) {
      throw Bad_Number("run.go_ahead_poll: " + std::to_string(go_ahead_poll) + " is out of range");
    }
    report->go_ahead_poll = static_cast<int>(go_ahead_poll);
    return true;
  } catch (const Json::exception& e) {
    *error = e.what();
    return false;
  } catch (const Bad_Number& e) {
    *error = e.what();
    return false;
  }
}
