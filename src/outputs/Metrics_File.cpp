// SPDX-License-Identifier: Apache-2.0
// Writing the metrics file in the Prometheus text format, into fixed buffers.
#include "outputs/Metrics_File.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "batch/Batch_State.h"
#include "outputs/Archive.h"
#include "outputs/Metrics_Text.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"
#include "platform/Process_Id.h"
#include "report/Report_Page.h"
#include "report/Report_Schema.h"

namespace {

char metrics_path[METRICS_PATH_CAPACITY];
char temporary_path[METRICS_PATH_CAPACITY + 32];
std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

// The file FILE held before this run (ended by a zero), read again just before a refusal's
// rename, and the new file.
char old_file[1 << 16];
char old_again[sizeof old_file];
char new_file[1 << 16];

constexpr char LAST_RUN[] = "fare_settle_last_run_timestamp_seconds";
constexpr char LAST_SUCCESS[] = "fare_settle_last_success_timestamp_seconds";
constexpr char LOCK_REFUSED[] = "fare_settle_lock_refused_timestamp_seconds";
constexpr char LAST_RUN_HELP[] = "When the last run ended, in seconds since the Unix epoch.";
constexpr char LAST_SUCCESS_HELP[] =
    "When a run last settled its batch, in seconds since the Unix epoch; 0 for never.";
constexpr char LOCK_REFUSED_HELP[] =
    "When a run was last refused because another run or a verification held the lock, in seconds "
    "since the Unix epoch; 0 for never.";

constexpr const char* FAILURE_REASONS[RUN_FAILURE_KIND_COUNT] = {
    "no_result", "out_of_memory", "lock_not_a_regular_file", "lock_not_permitted", "lock_error"};

long long Now() noexcept { return static_cast<long long>(std::time(nullptr)); }

// Reads FILE into buffer (capacity bytes, a zero put after what was read). Returns false when it
// cannot be read, leaving buffer empty.
bool Read_Old(const char* path, char* buffer, size_t capacity) noexcept {
  size_t used = 0;
  int error = The_Disk->Read_Small_File(path, buffer, capacity - 1, &used);
  buffer[error == 0 ? used : 0] = '\0';
  return error == 0;
}

// Returns the value of the gauge name in the old file, or 0 when it holds none.
long long Old_Gauge(const char* name) noexcept {
  long long value = 0;
  return Gauge_In(old_file, name, &value) ? value : 0;
}

// The figures of a settled run.
void Add_Figures(Fixed_Text* text) noexcept {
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
  Add_Gauge(text, "fare_settle_go_ahead_received",
            "1 when the last run had the terminal's go-ahead, 0 when its wait ran out.",
            Counts.run.go_ahead_poll > 0 ? 1 : 0);
  Add_Gauge(text, "fare_settle_repeated_batch",
            "1 when the last run settled the very payment files of an earlier day again.",
            Counts.run.repeats.empty() ? 0 : 1);
  if (const Archive_Figures* archive = Run_Archive_Figures()) {
    Add_Gauge(text, "fare_settle_archive_free_bytes",
              "Free bytes of the file system of the archive the last run kept its day in.",
              archive->free_bytes);
    Add_Gauge(text, "fare_settle_archive_newest_day_timestamp_seconds",
              "The business date of the archive's newest entry, 00:00 UTC, in Unix seconds.",
              archive->newest_day_seconds);
  }
}

// Adds what every run's file holds: when it ended, the last success, the last refusal, the
// status and the failure reason (kind, or RUN_FAILURE_KIND_COUNT for none), the duration.
void Add_Run(Fixed_Text* text, long long last_success, const char* status, int kind) noexcept {
  Add_Gauge(text, LAST_RUN, LAST_RUN_HELP, Now());
  Add_Gauge(text, LAST_SUCCESS, LAST_SUCCESS_HELP, last_success);
  Add_Gauge(text, LOCK_REFUSED, LOCK_REFUSED_HELP, Old_Gauge(LOCK_REFUSED));
  const char* const statuses[] = {STATUS_SETTLED, STATUS_SETTLED_WITH_WARNINGS, STATUS_FAILED};
  int chosen = 0;
  while (chosen < 2 && std::strcmp(statuses[chosen], status) != 0) ++chosen;
  Add_One_Of(text, "fare_settle_run_status",
             "The outcome of the last run: 1 for its status, 0 for the others.", "status", statuses,
             3, chosen);
  Add_One_Of(text, "fare_settle_run_failure_reason",
             "Why the last run failed: 1 for its reason, 0 for the others; all 0 when it settled.",
             "reason", FAILURE_REASONS, RUN_FAILURE_KIND_COUNT, kind);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  Add_Head(text, "fare_settle_run_duration_seconds",
           "How long the last run took, its wait included.");
  char line[128];
  (void)std::snprintf(line, sizeof line, "fare_settle_run_duration_seconds %.3f\n", seconds);
  text->Add_Cut(line);
}

// The reason given for an error of the rename: the two links it refuses in words.
const char* Replace_Reason(int error) noexcept {
  if (error == ELOOP) return "it is a symbolic link, which is never written through";
  if (error == EMLINK) return "it has another name (a hard link), which is never written through";
  return std::strerror(error);
}

// Writes the n bytes of new_file to the temporary file beside path. Returns 0 or the error.
int Put_Temporary(const char* path, size_t n) noexcept {
  // Beside the name given, so that the rename stays in one directory; a temporary an earlier
  // process of the same id left is removed first, as the file is made new.
  (void)std::snprintf(temporary_path, sizeof temporary_path, "%s.%lld.tmp", path, Process_Id());
  (void)The_Disk->Remove_File(temporary_path);
  return The_Disk->Put_New_File(temporary_path, new_file, n);
}

// Renames the temporary over path, or removes it when error (of its making) is not 0. Returns
// true, or false after one line on stderr.
bool Replace_Or_Tell(const char* path, int error) noexcept {
  if (error == 0) error = The_Disk->Replace_File(temporary_path, path);
  if (error == 0) return true;
  (void)The_Disk->Remove_File(temporary_path);
  char message[METRICS_PATH_CAPACITY + 128];
  (void)std::snprintf(message, sizeof message, "%s: cannot be replaced: %s", path,
                      Replace_Reason(error));
  Diagnose_Raw(message);
  return false;
}

// Writes a run's file: settled (kind RUN_FAILURE_KIND_COUNT) or failed for kind.
bool Write_Run(int kind) noexcept {
  const char* path = Metrics_Path();
  if (path == nullptr) return true;
  (void)Read_Old(path, old_file, sizeof old_file);
  bool settled = kind == RUN_FAILURE_KIND_COUNT;
  const char* status = STATUS_FAILED;
  if (settled) status = Settled_Status(Warnings_Total(), Rejected_Total());
  Fixed_Text text{new_file, sizeof new_file};
  Add_Run(&text, settled ? Now() : Old_Gauge(LAST_SUCCESS), status, kind);
  if (settled) Add_Figures(&text);
  return Replace_Or_Tell(path, Put_Temporary(path, text.used));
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

bool Write_Settled_Metrics() noexcept { return Write_Run(RUN_FAILURE_KIND_COUNT); }

bool Write_Failed_Metrics(Run_Failure_Kind kind) noexcept { return Write_Run(kind); }

bool Write_Lock_Refused_Metrics() noexcept {
  const char* path = Metrics_Path();
  if (path == nullptr) return true;
  // The holder may replace FILE meanwhile: the file is read again just before the rename, and
  // the refusal is put into the holder's file instead when it changed, so that its status stands.
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool had_file = Read_Old(path, old_file, sizeof old_file);
    long long ignored = 0;
    Fixed_Text text{new_file, sizeof new_file};
    if (had_file && Gauge_In(old_file, LAST_RUN, &ignored)) {
      Add_All_But(&text, old_file, LOCK_REFUSED);
    } else {  // no run has told its end yet
      Add_Gauge(&text, LAST_RUN, LAST_RUN_HELP, 0);
      Add_Gauge(&text, LAST_SUCCESS, LAST_SUCCESS_HELP, 0);
    }
    Add_Gauge(&text, LOCK_REFUSED, LOCK_REFUSED_HELP, Now());
    error = Put_Temporary(path, text.used);
    if (error != 0) break;
    (void)Read_Old(path, old_again, sizeof old_again);
    if (std::strcmp(old_file, old_again) == 0 || attempt == 2) break;
    (void)The_Disk->Remove_File(temporary_path);
  }
  return Replace_Or_Tell(path, error);
}
