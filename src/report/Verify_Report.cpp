// SPDX-License-Identifier: Apache-2.0
// Reading the JSON report with nlohmann::json, by the field names of Report_Schema.h.
#include "report/Verify_Report.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "report/Report_Nesting.h"
#include "report/Report_Schema.h"

using Json = nlohmann::json;

namespace {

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
    // path is ".a.b[2]" within the document, empty for the document itself.
    throw Bad_Number((path.empty() ? std::string("the document") : path.substr(1)) + ": " +
                     value.dump() + " is not an integer in the signed 64-bit range");
  }
}

// Reads one entry of the files array. Throws Json::exception when a field is absent or mistyped.
Reported_File Reported(const Json& entry) {
  Reported_File file;
  file.name = entry.at(FIELD_NAME).get<std::string>();
  const std::string status = entry.at(FIELD_STATUS).get<std::string>();
  file.present = status != FILE_STATUS_MISSING;
  file.changed = status == FILE_STATUS_CHANGED;
  if (file.present) {
    file.size = entry.at(FIELD_SIZE).get<long long>();
    if (file.size < 0)
      throw Bad_Number(file.name + ": " + std::string(FIELD_SIZE) + " " +
                       std::to_string(file.size));
    file.sha256 = entry.at(FIELD_SHA256).get<std::string>();
  }
  return file;
}

}  // namespace

bool Is_Settled_Status(const std::string& status) {
  return status == STATUS_SETTLED || status == STATUS_SETTLED_WITH_WARNINGS;
}

namespace {

// Returns the string field, empty for null.
std::string Text_Or_Null(const Json& object, const char* name) {
  const Json& value = object.at(name);
  return value.is_null() ? std::string() : value.get<std::string>();
}

// Takes the "archive" object when the document has one.
void Take_Archive(const Json& doc, Run_Report* report) {
  report->archived = doc.contains(FIELD_ARCHIVE);
  if (!report->archived) return;
  const Json& archive = doc.at(FIELD_ARCHIVE);
  report->archive_entry = archive.at(FIELD_ENTRY).get<std::string>();
  report->archive_previous = Text_Or_Null(archive, FIELD_PREVIOUS);
  report->archive_previous_sha256 = Text_Or_Null(archive, FIELD_PREVIOUS_SHA256);
}

}  // namespace

bool Parse_Run_Report(const std::string& text, Run_Report* report, std::string* error) {
  try {
    // The rejected lines, which may be millions, are dropped as they are parsed.
    auto keep = [](int depth, Json::parse_event_t event, Json& parsed) {
      return !(event == Json::parse_event_t::key && depth == 1 && parsed == FIELD_REJECTED);
    };
    // Counted first, without building a tree: the walk below recurses.
    if (Nests_Deeper_Than(text, REPORT_NESTING_MAX)) {
      *error = Nesting_Refusal(REPORT_NESTING_MAX);
      return false;
    }
    Json doc = Json::parse(text, keep);
    Check_Integers(doc, "");
    report->format = doc.value(FIELD_FORMAT, 0);
    report->status = doc.at(FIELD_STATUS).get<std::string>();
    if (!Is_Settled_Status(report->status)) {
      if (doc.contains(FIELD_FAILURE_REASON) && doc[FIELD_FAILURE_REASON].is_string())
        report->failure_reason = doc[FIELD_FAILURE_REASON].get<std::string>();
      return true;  // a failed run records no files
    }
    report->files.clear();
    for (const Json& entry : doc.at(FIELD_FILES)) report->files.push_back(Reported(entry));
    const Json& run = doc.at(FIELD_RUN);
    report->version = run.at(FIELD_VERSION).get<std::string>();
    // Reports written before these two fields were added lack them.
    report->business_date = run.value(FIELD_BUSINESS_DATE, std::string());
    report->directory = run.value(FIELD_DIRECTORY, std::string());
    report->started = run.at(FIELD_STARTED).get<std::string>();
    report->finished = run.at(FIELD_FINISHED).get<std::string>();
    const Json& poll = run.at(FIELD_GO_AHEAD_POLL);
    const int64_t go_ahead_poll = poll.is_null() ? 0 : poll.get<int64_t>();
    if (go_ahead_poll < 0 || go_ahead_poll > std::numeric_limits<int>::max()) {
      throw Bad_Number(std::string(FIELD_RUN) + "." + FIELD_GO_AHEAD_POLL + ": " +
                       std::to_string(go_ahead_poll) + " is out of range");
    }
    report->go_ahead_poll = static_cast<int>(go_ahead_poll);
    report->repeats = run.value(FIELD_REPEATS, std::string());
    Take_Archive(doc, report);
    if (doc.contains(FIELD_TRANSFER_HISTORY)) {
      const Json& history = doc.at(FIELD_TRANSFER_HISTORY);
      report->history_size = history.at(FIELD_SIZE).get<long long>();
      report->history_sha256 = history.at(FIELD_SHA256).get<std::string>();
    }
    return true;
  } catch (const Json::exception& e) {
    *error = e.what();
    return false;
  } catch (const Bad_Number& e) {
    *error = e.what();
    return false;
  }
}
