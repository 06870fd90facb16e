// SPDX-License-Identifier: Apache-2.0
// Writing the metrics file in the Prometheus text format, into fixed buffers.
#include "outputs/Metrics_File.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"
#include "platform/Process_Id.h"
#include "report/Report_Page.h"
#include "report/Report_Schema.h"

namespace {

char metrics_path[METRICS_PATH_CAPACITY];
char temporary_path[METRICS_PATH_CAPACITY + 32];
std::chrono::steady_clock::time_point started;

constexpr char LAST_SUCCESS[] = "fare_settle_last_success_timestamp_seconds";

// Returns the last success the metrics file at path holds, or 0 when it holds none (or cannot be
// read).
long long Last_Success_In(const char* path) noexcept {
  static char old[1 << 16];
  size_t used = 0;
  if (The_Disk->Read_Small_File(path, old, sizeof old - 1, &used) != 0) return 0;
  old[used] = '\0';
  for (const char* line = old; *line != '\0';) {
    size_t n = sizeof LAST_SUCCESS - 1;
    if (std::strncmp(line, LAST_SUCCESS, n) == 0 && line[n] == ' ') {
      return std::strtoll(line + n + 1, nullptr, 10);
    }
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return 0;
}

// Adds "# HELP NAME HELP", "# TYPE NAME gauge".
void Add_Head(Fixed_Text* text, const char* name, const char* help) {
  char line[512];
  (void)std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s gauge\n", name, help, name);
  text->Add_Cut(line);
}

// Adds "NAME{LABELS} VALUE"; labels may be empty.
void Add_Sample(Fixed_Text* text, const char* name, const char* labels, long long value) {
  char line[512];
  (void)std::snprintf(line, sizeof line, "%s%s %lld\n", name, labels, value);
  text->Add_Cut(line);
}

void Add_Gauge(Fixed_Text* text, const char* name, const char* help, long long value) {
  Add_Head(text, name, help);
  Add_Sample(text, name, "", value);
}

// The status as a set of three samples, 1 for the run's and 0 for the others.
void Add_Status(Fixed_Text* text, const char* status) {
  Add_Head(text, "fare_settle_run_status",
           "The outcome of the last run: 1 for its status, 0 for the others.");
  for (const char* s : {STATUS_SETTLED, STATUS_SETTLED_WITH_WARNINGS, STATUS_FAILED}) {
    char labels[64];
    (void)std::snprintf(labels, sizeof labels, "{status=\"%s\"}", s);
    Add_Sample(text, "fare_settle_run_status", labels, std::strcmp(s, status) == 0 ? 1 : 0);
  }
}

// The figures of a settled run.
void Add_Figures(Fixed_Text* text) {
  Add_Head(text, "fare_settle_total_won",
           "The operator totals of the last settled run, in Won, as its total files hold them.");
  Add_Sample(text, "fare_settle_total_won", "{operator=\"bus\"}", Total_bus_fee);
  Add_Sample(text, "fare_settle_total_won", "{operator=\"metro\"}", Total_metro_fee);
  Add_Gauge(text, "fare_settle_records", "Payment records the last run loaded.", Records_Loaded());
  Add_Gauge(text, "fare_settle_transfer_cards", "Transfer cards the last run settled.",
            Counts.transfer_cards);
  Add_Gauge(text, "fare_settle_rejected_lines",
            "Payment lines the last run left out; their fares are credited to no one.",
            Rejected_Total());
  Add_Gauge(text, "fare_settle_warnings", "Warnings of the last run (odd lines, missing files).",
            Warnings_Total());
}

// The reason given for an error of the rename: the two links it refuses in words.
const char* Replace_Reason(int error) noexcept {
  if (error == ELOOP) return "it is a symbolic link, which is never written through";
  if (error == EMLINK) return "it has another name (a hard link), which is never written through";
  return std::strerror(error);
}

}  // namespace

bool Ask_For_Metrics(const char* path) {
  size_t n = std::strlen(path);
  if (n >= sizeof metrics_path) return false;
  std::memcpy(metrics_path, path, n + 1);
  return true;
}

const char* Metrics_Path() noexcept { return metrics_path[0] == '\0' ? nullptr : metrics_path; }

void Note_Metrics_Start() noexcept { started = std::chrono::steady_clock::now(); }

bool Write_Metrics(bool settled) noexcept {
  const char* path = Metrics_Path();
  if (path == nullptr) return true;
  long long now = static_cast<long long>(std::time(nullptr));
  long long last_success = settled ? now : Last_Success_In(path);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  static char buffer[16384];
  Fixed_Text text{buffer, sizeof buffer};
  Add_Gauge(&text, "fare_settle_last_run_timestamp_seconds",
            "When the last run ended, in seconds since the Unix epoch.", now);
  Add_Gauge(&text, LAST_SUCCESS,
            "When a run last settled its batch, in seconds since the Unix epoch; 0 for never.",
            last_success);
  Add_Status(&text, settled ? Settled_Status(Warnings_Total(), Rejected_Total()) : STATUS_FAILED);
  Add_Head(&text, "fare_settle_run_duration_seconds",
           "How long the last run took, its wait included.");
  char line[128];
  (void)std::snprintf(line, sizeof line, "fare_settle_run_duration_seconds %.3f\n", seconds);
  text.Add_Cut(line);
  if (settled) Add_Figures(&text);

  // Beside the name given, so that the rename stays in one directory; a temporary an earlier
  // process of the same id left is removed first, as the file is made new.
  (void)std::snprintf(temporary_path, sizeof temporary_path, "%s.%lld.tmp", path, Process_Id());
  (void)The_Disk->Remove_File(temporary_path);
  int error = The_Disk->Put_New_File(temporary_path, buffer, text.used);
  if (error == 0) error = The_Disk->Replace_File(temporary_path, path);
  if (error == 0) return true;
  (void)The_Disk->Remove_File(temporary_path);
  char message[METRICS_PATH_CAPACITY + 128];
  (void)std::snprintf(message, sizeof message, "%s: cannot be replaced: %s", path,
                      Replace_Reason(error));
  Diagnose_Raw(message);
  return false;
}
