// SPDX-License-Identifier: Apache-2.0
// Comparing the payment files with those of the report a run replaces. The text report is read,
// one field a line, and not the JSON one: a document tree can fail to free itself when memory runs
// out, and this runs on every day's path.
#include "outputs/Repeated_Batch.h"

#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "outputs/Archive.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"

namespace {

// The report's head, where the run block and the payment files block lie; the rejected lines,
// which may be millions, come after them.
constexpr size_t REPORT_HEAD = size_t{64} << 10;

// Returns the value of the line "name: VALUE" in text, or null when there is none.
const char* Field(const std::string& text, const std::string& name, std::string* value) {
  const std::string key = "\n" + name + ": ";
  size_t at = text.find(key);
  if (at == std::string::npos) return nullptr;
  at += key.size();
  size_t end = text.find('\n', at);
  if (end == std::string::npos) return nullptr;
  *value = text.substr(at, end - at);
  return value->c_str();
}

// Returns true when every payment file of the run is the one the report records, and one is
// present.
bool Same_Payment_Files(const std::string& report) {
  bool any_present = false;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const File_Digest& now = Counts.digests[i];
    const std::string name = PAYMENT_FILES[i];
    std::string status, size, sha256;
    if (Field(report, name + " status", &status) == nullptr) return false;
    if (status != (now.present ? "present" : "missing")) return false;
    if (!now.present) continue;
    if (Field(report, name + " size bytes", &size) == nullptr || size != std::to_string(now.size) ||
        Field(report, name + " sha256", &sha256) == nullptr || sha256 != now.sha256) {
      return false;
    }
    any_present = true;
  }
  return any_present;
}

// Returns true when the text report at path is of a settled run whose payment files are the run's,
// with *date its business date. A report that cannot be read is said on stderr.
bool Repeats(const std::string& path, std::string* date) {
  std::string text, error;
  File_Outcome got = Read_Whole_File(The_Disk, path, &text, &error, REPORT_HEAD);
  // The comparison only warns: a report it cannot read is said, and the batch settles.
  if (got == FILE_FAILED) Diagnose(error + "; the payment files were not compared with its own");
  if (got != FILE_DONE) return false;
  // A settled run's report begins "status: settled"; a failed one's records no files.
  return text.rfind("status: settled", 0) == 0 && Same_Payment_Files(text) &&
         Field(text, "business date", date) != nullptr;
}

}  // namespace

void Note_Repeated_Batch() {
  std::string date;
  const std::string archived = Newest_Archived_Entry();
  if (!Repeats(REPORT_FILE, &date) &&
      (archived.empty() || !Repeats(archived + "/" + REPORT_FILE, &date))) {
    return;
  }
  Counts.run.repeats = date;
  Add_Warning(-1, WARN_REPEATED_BATCH, 0);
  Diagnose("the payment files are those settled on " + Counts.run.repeats +
           "; settled again, with a warning");
}
