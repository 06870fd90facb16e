// SPDX-License-Identifier: Apache-2.0
// Writing the metrics file in the Prometheus text format, into fixed buffers.
#include "outputs/Metrics_File.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "batch/Batch_State.h"
#include "outputs/Archive.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Fixed_Text.h"
#include "report/Report_Page.h"
#include "report/Report_Schema.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>

#include <filesystem>
#include <system_error>
// One body of code serves both systems through these names; _O_BINARY keeps Windows from
// translating line ends while reading.
#define RAW_OPEN _open
#define RAW_READ _read
#define RAW_CLOSE _close
#define RAW_READ_FLAGS (_O_RDONLY | _O_BINARY)
#define RAW_PID _getpid
#else
#include <unistd.h>
#define RAW_OPEN open
#define RAW_READ read
#define RAW_CLOSE close
#define RAW_READ_FLAGS O_RDONLY
#define RAW_PID getpid
#endif

namespace {

// An empty string means no metrics were asked for, which is also the state at program start, since
// static storage begins zeroed.
char metrics_path[METRICS_PATH_CAPACITY];
// The 32 extra bytes hold ".PID.tmp": at most 1 + 20 + 4 characters for a 64-bit number, so the
// longest accepted path still fits with its terminating zero.
char temporary_path[METRICS_PATH_CAPACITY + 32];
// A steady clock, so that setting the system time during a run cannot distort its duration.
std::chrono::steady_clock::time_point started;

// Both the writer and Last_Success_In use this one name, so a value written by one run is found by
// the next. It is an array, not a pointer, because sizeof gives its length.
constexpr char LAST_SUCCESS[] = "fare_settle_last_success_timestamp_seconds";

// Returns the last success the metrics file at path holds, or 0 when it holds none.
long long Last_Success_In(const char* path) noexcept {
  // Static keeps 64 KiB off the stack, so two calls must not overlap.
  static char old[1 << 16];
  int fd = RAW_OPEN(path, RAW_READ_FLAGS);
  if (fd < 0) return 0;
  size_t used = 0;
  for (;;) {
    // One byte stays free for the terminating zero. After 65535 bytes the size asked for is 0, the
    // read returns 0 and the loop ends, so a longer file is searched only that far.
    auto got = RAW_READ(fd, old + used, static_cast<unsigned>(sizeof old - 1 - used));
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  (void)RAW_CLOSE(fd);
  old[used] = '\0';
  for (const char* line = old; *line != '\0';) {
    size_t n = sizeof LAST_SUCCESS - 1;
    // The space after the name rules out longer names and labelled samples; the head lines start
    // with '#' and never match.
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
  // Exactly one sample is 1 only if status equals one of these texts; a failed run gives 0, 0, 1.
  for (const char* s : {STATUS_SETTLED, STATUS_SETTLED_WITH_WARNINGS, STATUS_FAILED}) {
    char labels[64];
    (void)std::snprintf(labels, sizeof labels, "{status=\"%s\"}", s);
    Add_Sample(text, "fare_settle_run_status", labels, std::strcmp(s, status) == 0 ? 1 : 0);
  }
}

// The figures of a settled run.
void Add_Figures(Fixed_Text* text) {
  // One head serves both samples, since the format allows a metric name a single HELP and TYPE.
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
  // With no figures to give, both archive gauges are left out instead of showing a false 0.
  if (const Archive_Figures* archive = Run_Archive_Figures()) {
    Add_Gauge(text, "fare_settle_archive_free_bytes",
              "Free bytes of the file system of the archive the last run kept its day in.",
              archive->free_bytes);
    Add_Gauge(text, "fare_settle_archive_newest_day_timestamp_seconds",
              "The business date of the archive's newest entry, 00:00 UTC, in Unix seconds.",
              archive->newest_day_seconds);
  }
}

// Renames the temporary file over path. Returns 0, or the system's error number.
int Replace_With_Temporary(const char* path) noexcept {
#ifdef _WIN32
  // Building the path objects can allocate and throw even though rename itself reports through
  // error; an exception leaving this noexcept function would end the program.
  try {
    std::error_code error;
    std::filesystem::rename(temporary_path, path, error);  // replaces an existing file
    return error ? error.value() : 0;
  } catch (...) {
    return ENOMEM;
  }
#else
  // POSIX rename swaps the name in one step, so a reader opens either the old file or the new one.
  return std::rename(temporary_path, path) == 0 ? 0 : errno;
#endif
}

}  // namespace

bool Ask_For_Metrics(const char* path) {
  size_t n = std::strlen(path);
  // A path of 4095 characters fits and one of 4096 does not; on refusal the earlier path stays in
  // force.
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
  // Must be read before the rename below replaces the file. A failed run thus carries the earlier
  // time forward, or 0 if the file cannot be opened.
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
  // Formatted here because Add_Sample takes whole numbers only, and the duration keeps
  // milliseconds.
  char line[128];
  (void)std::snprintf(line, sizeof line, "fare_settle_run_duration_seconds %.3f\n", seconds);
  text.Add_Cut(line);
  // The file is replaced whole, so after a failed run the figures of an earlier one are gone from
  // it.
  if (settled) Add_Figures(&text);

  (void)std::snprintf(temporary_path, sizeof temporary_path, "%s.%ld.tmp", path,
                      static_cast<long>(RAW_PID()));
  // The process number in the name keeps two processes from writing the same temporary file.
  int error = The_Disk->Put_Small_File(temporary_path, buffer, text.used);
  if (error == 0) error = Replace_With_Temporary(path);
  // From here on the write or the rename has failed; error keeps that first reason, whatever the
  // removal of the temporary file returns.
  if (error == 0) return true;
  (void)The_Disk->Remove_File(temporary_path);
  char message[METRICS_PATH_CAPACITY + 128];
  (void)std::snprintf(message, sizeof message, "%s: cannot be replaced: %s", path,
                      std::strerror(error));
  Diagnose_Raw(message);
  return false;
}
