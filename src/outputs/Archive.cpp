// SPDX-License-Identifier: Apache-2.0
// The archive's checks before the wait and its compressors during loading.
#include "outputs/Archive.h"

#include <algorithm>
#include <cstring>

#include "intake/HistoryData_Reader_Interface.h"
#include "outputs/Archive_Root.h"
#include "platform/Diagnostics.h"
#include "platform/Directory_Calls.h"
#include "platform/Disk.h"
#include "platform/Worker_Pool.h"

namespace {

// zstd's fastest level keeps about a third of a payment file's bytes; higher ones keep more or
// cost several times the time (bench/RESULTS.md).
constexpr int ARCHIVE_LEVEL = 1;
// zstd's threads a payment file: each holds a job's buffers, and more gain nothing while the
// loading threads take the cores.
constexpr int MOST_WORKERS = 4;

// Takes the compressors out of the taps and closes their files.
void Close_Compressors(Archive_Run* run) noexcept {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (Payment_Byte_Taps[i] == &run->files[i]) Payment_Byte_Taps[i] = nullptr;
    run->files[i].Abandon();
  }
}

}  // namespace

bool Ask_For_Archive(const std::string& root, const std::string& day, std::string* problem) {
  std::string reason;
  if (!Check_Private_Directory(root, &reason)) {
    *problem = root + ": " + reason;
    return false;
  }
  Archive_Scan scan;
  if (!Scan_Archive(root, &scan, &reason)) {
    *problem = reason;
    return false;
  }
  std::string newest = scan.Newest();
  if (!scan.Has(day) && !newest.empty() && newest > day) {
    *problem = root + ": the day " + day + " has no entry and is older than the newest day " +
               newest + "; it cannot be chained";
    return false;
  }
  Archive_Run& run = The_Archive_Run();
  run.asked = true;
  archive_asked = true;
  run.root = root;
  run.day = day;
  run.partial = In_Dir(root, "." + day + ".partial");
  return true;
}

void Stop_Archiving() noexcept {
  if (!Archive_Asked()) return;
  Close_Compressors(&The_Archive_Run());
  The_Archive_Run().asked = false;
  archive_asked = false;
}

bool Archiving() { return Archive_Asked(); }

std::string Newest_Archived_Entry() {
  if (!Archive_Asked()) return std::string();
  const Archive_Run& run = The_Archive_Run();
  Archive_Scan scan;
  std::string error;
  if (!Scan_Archive(run.root, &scan, &error)) return std::string();
  const std::string day = scan.Newest();
  if (day.empty()) return std::string();
  const int correction = scan.days[day];
  return In_Dir(run.root, correction == 0 ? day : day + "." + std::to_string(correction));
}

void Begin_Archive() {
  if (!Archive_Asked()) return;
  Archive_Run& run = The_Archive_Run();
  Close_Compressors(&run);
  run.link = Archive_Link{};
  run.unchanged = run.sealed = false;
  run.placed.clear();
  run.figures = Archive_Figures{};
  // A crashed run may have left its partial entry.
  for (int error : {The_Disk->Remove_Flat_Directory(run.partial.c_str()),
                    The_Disk->Make_Directory(run.partial.c_str())}) {
    if (error != 0) {
      Fail_Run(run.partial + ": cannot be made afresh: " + std::strerror(error) +
               "; no result is written");
    }
  }
  // zstd's threads take the compression off the loading threads; at least one, so that the
  // frames are the same bytes at every thread count.
  int workers = std::clamp(Thread_Count() / 2, 1, MOST_WORKERS);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    run.files[i].Open(In_Dir(run.partial, std::string(PAYMENT_FILES[i]) + ".zst"), ARCHIVE_LEVEL,
                      workers);
    Payment_Byte_Taps[i] = &run.files[i];
  }
}

namespace {

bool linked_for_verify = false;
Archive_Link verify_link;  // --verify's, apart from a run's entry

}  // namespace

void Take_Archive_Link(const Archive_Link* link) {
  linked_for_verify = link != nullptr;
  if (link != nullptr) verify_link = *link;
}

const Archive_Link* Run_Archive_Link() {
  if (linked_for_verify) return &verify_link;
  return Archive_Asked() ? &The_Archive_Run().link : nullptr;
}

const Archive_Figures* Run_Archive_Figures() noexcept {
  if (!Archive_Asked()) return nullptr;
  const Archive_Run& run = The_Archive_Run();
  return run.sealed ? &run.figures : nullptr;
}

void Drop_Archive() noexcept {
  if (!Archive_Asked()) return;
  Archive_Run& run = The_Archive_Run();
  Close_Compressors(&run);
  // A failed run leaves no result: an entry it put in place goes back to being partial, and the
  // next run removes it.
  if (!run.placed.empty()) {
    (void)The_Disk->Rename_Directory(run.placed.c_str(), run.partial.c_str());
    (void)The_Disk->Sync_Directory(run.root.c_str());
    run.placed.clear();
  }
}
