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
#include "settlement/Transfer_Process.h"

namespace {

// zstd's fastest level keeps about a third of a payment file's bytes; higher ones keep more or
// cost several times the time (bench/RESULTS.md).
constexpr int ARCHIVE_LEVEL = 1;
// zstd's threads a payment file: each holds a job's buffers, and more gain nothing while the
// loading threads take the cores.
constexpr int MOST_WORKERS = 4;

// The tap of payment file i: hands its bytes to the file's compressor and, at the first of them,
// ends the input of the files loaded before it, so that their frames are done while it loads.
class Archive_Tap : public Byte_Sink {
 public:
  void Aim(Archive_Run* run, int file) {
    run_ = run;
    file_ = file;
    started_ = false;
  }
  void Take(const char* data, size_t n) override {
    if (!started_) {
      started_ = true;
      for (int i = 0; i < file_; ++i) run_->files[i].End_Input();
    }
    run_->files[file_].Take(data, n);
  }

 private:
  Archive_Run* run_ = nullptr;
  int file_ = 0;
  bool started_ = false;
};

Archive_Tap taps[PAYMENT_FILE_COUNT];

// Takes the compressors out of the taps and closes their files.
void Close_Compressors(Archive_Run* run) noexcept {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (Payment_Byte_Taps[i] == &taps[i]) Payment_Byte_Taps[i] = nullptr;
    run->files[i].Abandon();
  }
  if (Transfer_History_Tap == &run->history) Transfer_History_Tap = nullptr;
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
  run.root = root;
  run.day = day;
  run.partial = In_Dir(root, "." + day + ".partial");
  return true;
}

void Stop_Archiving() noexcept {
  Close_Compressors(&The_Archive_Run());
  The_Archive_Run().asked = false;
}

bool Archiving() { return The_Archive_Run().asked; }

void Begin_Archive() {
  Archive_Run& run = The_Archive_Run();
  if (!run.asked) return;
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
    taps[i].Aim(&run, i);
    Payment_Byte_Taps[i] = &taps[i];
  }
  run.history.Start();
  Transfer_History_Tap = &run.history;
}

namespace {

bool linked_for_verify = false;

}  // namespace

void Take_Archive_Link(const Archive_Link* link) {
  linked_for_verify = link != nullptr;
  if (link != nullptr) The_Archive_Run().link = *link;
}

const Archive_Link* Run_Archive_Link() {
  const Archive_Run& run = The_Archive_Run();
  return run.asked || linked_for_verify ? &run.link : nullptr;
}

const Archive_Figures* Run_Archive_Figures() noexcept {
  const Archive_Run& run = The_Archive_Run();
  return run.asked && run.sealed ? &run.figures : nullptr;
}

void Drop_Archive() noexcept {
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
