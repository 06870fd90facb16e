// SPDX-License-Identifier: Apache-2.0
// Rendering the reports again and comparing them with those on disk.
#include "control/Verify_Figures.h"

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "control/End_Process.h"
#include "control/Json_Figures.h"
#include "outputs/Archive.h"
#include "outputs/Settlement_Json.h"
#include "outputs/Settlement_Report.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"
#include "platform/Sha256.h"

namespace {

// Gives Counts the run's identity and the digests the report recorded, so that the rendering
// differs from the files on disk only where a figure does. A run that never got the go-ahead
// carries its warning, as the wait adds it.
void Take_Run_Identity(const Run_Report& report) {
  Counts.run.version = report.version;
  Counts.run.business_date = report.business_date;
  Counts.run.directory = report.directory;
  Counts.run.started = report.started;
  Counts.run.finished = report.finished;
  Counts.run.go_ahead_poll = report.go_ahead_poll;
  if (report.go_ahead_poll == 0) Add_Warning(-1, WARN_GO_AHEAD_NOT_RECEIVED, 0);
  Counts.run.repeats = report.repeats;
  if (!report.repeats.empty()) Add_Warning(-1, WARN_REPEATED_BATCH, 0);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    for (const Reported_File& file : report.files) {
      if (file.name != PAYMENT_FILES[i]) continue;
      Counts.digests[i].present = file.present;
      Counts.digests[i].changed = file.changed;
      Counts.digests[i].size = file.size;
      Counts.digests[i].sha256 = file.sha256;
    }
  }
}

// Returns the line of text that begins at at, without its line feed.
std::string Line_At(const std::string& text, size_t at) {
  size_t end = text.find('\n', at);
  return text.substr(at, (end == std::string::npos ? text.size() : end) - at);
}

// Compares on_disk with settled and returns "matches" or where they first differ.
std::string Compare(const std::string& on_disk, const std::string& settled, bool* differs) {
  *differs = on_disk != settled;
  if (!*differs) return "matches";
  size_t at = 0, line = 1;
  while (at < on_disk.size() && at < settled.size() && on_disk[at] == settled[at]) {
    if (on_disk[at] == '\n') ++line;
    ++at;
  }
  // The line both begin alike up to at starts after the last line feed before it.
  size_t line_feed = at == 0 ? std::string::npos : on_disk.rfind('\n', at - 1);
  size_t start = line_feed == std::string::npos ? 0 : line_feed + 1;
  std::string found = Line_At(on_disk, start), expected = Line_At(settled, start);
  return "differs at line " + std::to_string(line) + ": holds \"" +
         Visible(found.data(), found.size()) + "\", the payment files settle to \"" +
         Visible(expected.data(), expected.size()) + "\"";
}

// Gives the JSON report the archive link the report holds, with the size and digest of the
// re-settled trans_history.txt, so that a changed transfer file shows in the report too.
void Take_Reported_Archive(const Memory_Overlay_Disk& overlay, const Run_Report& report) {
  if (!report.archived) {
    Take_Archive_Link(nullptr);
    return;
  }
  Archive_Link link;
  link.entry = report.archive_entry;
  link.previous = report.archive_previous;
  link.previous_sha256 = report.archive_previous_sha256;
  const std::string& history = *overlay.Written(TRANS_HISTORY_FILE);
  Sha256 sha;
  sha.Update(history.data(), history.size());
  link.history_size = static_cast<long long>(history.size());
  link.history_sha256 = sha.Hex_Digest();
  Take_Archive_Link(&link);
}

}  // namespace

void Check_Report_Figures(Disk* disk, Memory_Overlay_Disk* overlay, const Run_Report& report,
                          Report_Verdict verdicts[3]) {
  Take_Run_Identity(report);
  Take_Reported_Archive(*overlay, report);
  {
    Disk_In_Place in_overlay(overlay);
    Write_Settlement_Text();
    Write_Settlement_Json();
    Write_Report_Page();
  }
  const char* const names[3] = {REPORT_FILE, REPORT_JSON_FILE, REPORT_HTML_FILE};
  // An archived day may come from another version: its renderings are compared only when its
  // format is the one written now.
  const bool current = report.format == SETTLEMENT_JSON_FORMAT;
  for (int i = 0; i < 3; ++i) {
    verdicts[i].name = names[i];
    std::string on_disk, error;
    File_Outcome got = Read_Whole_File(disk, names[i], &on_disk, &error);
    if (got == FILE_FAILED) Fail_Run(error);
    if (got == FILE_MISSING) {
      verdicts[i].verdict = "missing";
      verdicts[i].differs = true;
      continue;
    }
    const std::string& settled = *overlay->Written(names[i]);
    if (!report.archived || current) {
      verdicts[i].verdict = Compare(on_disk, settled, &verdicts[i].differs);
    } else if (names[i] == REPORT_JSON_FILE) {
      verdicts[i].verdict = Compare_Json_Figures(on_disk, settled, &verdicts[i].differs);
    } else {
      // Another version's rendering: its figures were compared in the JSON report.
      verdicts[i].verdict = "not compared: written in format " + std::to_string(report.format) +
                            ", this version renders format " +
                            std::to_string(SETTLEMENT_JSON_FORMAT);
    }
  }
}
