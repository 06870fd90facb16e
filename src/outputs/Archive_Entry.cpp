// SPDX-License-Identifier: Apache-2.0
// Naming the run's archive entry and sealing it: its link to the entry before it, the copies of
// the outputs, the read-only modes, the syncs and the rename into place.
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/Batch_State.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "outputs/Archive.h"
#include "outputs/Archive_Root.h"
#include "outputs/Report_Signature.h"
#include "outputs/Transfer_Ledger.h"
#include "platform/Diagnostics.h"
#include "platform/Directory_Calls.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"
#include "platform/Output_File.h"
#include "platform/Sha256.h"
#include "platform/Zstd_File.h"
#include "report/Report_Schema.h"
#include "settlement/Transfer_Process.h"

namespace {

constexpr char NO_RESULT[] = "; no result is written";
constexpr unsigned FILE_MODE = 0440;  // read-only for the owner and the group
// Read and search without write: once this is set, a user bound by the modes can no longer add or
// remove files in the entry, so it is applied after every copy is in.
constexpr unsigned ENTRY_MODE = 0550;
constexpr char LEDGER_COPY[] = "transfer_ledger.csv";
constexpr size_t COPY_BUFFER = size_t{1} << 20;

[[noreturn]] void Fail_On(const std::string& path, const char* what, int error) {
  Fail_Run(path + ": " + what + ": " + std::strerror(error) + NO_RESULT);
}

// Reads path through The_Disk, handing each block to take. Throws Run_Failure when it cannot.
template <class Take>
void Read_Through(const std::string& path, Take take) {
  std::string error;
  bool missing = false;
  std::unique_ptr<Read_File> in = Open_Regular_Read(path, &error, &missing);
  // A missing file fails here like an unreadable one: what is copied into an entry has to exist,
  // so missing is not consulted.
  if (!in) Fail_Run(path + ": cannot be read for the archive: " + error + NO_RESULT);
  std::vector<char> buffer(COPY_BUFFER);
  for (;;) {
    long long got = in->Read(buffer.data(), buffer.size(), &error);
    if (got == 0) return;
    if (got < 0) {
      std::string message = path;
      message += ": read for the archive failed: ";
      message += error;
      Fail_Run(message + NO_RESULT);
    }
    // The buffer is reused by the next read, so take must be done with the bytes when it returns;
    // the last block may be shorter than the buffer.
    take(buffer.data(), static_cast<size_t>(got));
  }
}

// Returns the bytes of the entry's JSON report.
std::string Entry_Report(const std::string& root, const std::string& entry) {
  std::string path = In_Dir(In_Dir(root, entry), REPORT_JSON_FILE), text, error;
  if (Read_Whole_File(The_Disk, path, &text, &error) != FILE_DONE) {
    Fail_Run(path + ": cannot be read for the archive's chain: " +
             (error.empty() ? std::string("it does not exist") : error) + NO_RESULT);
  }
  return text;
}

std::string Hex_Sha256(const std::string& text) {
  Sha256 sha;
  sha.Update(text.data(), text.size());
  return sha.Hex_Digest();
}

// Returns true when the report names the same six payment files (present or missing, sizes and
// SHA-256) as this run loaded.
bool Same_Payment_Files(const Report_Json& doc) {
  const Report_Json* files = doc.contains(FIELD_FILES) ? &doc[FIELD_FILES] : nullptr;
  // A report without a list of the expected length counts as different, which leads to a
  // correction instead of a failed run.
  if (files == nullptr || !files->is_array() || files->size() != PAYMENT_FILE_COUNT) return false;
  for (size_t i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    const Report_Json& file = (*files)[i];
    const File_Digest& d = Counts.digests[i];
    // A missing payment file is compared as null, and value() below also yields null for an absent
    // field, so missing matches missing, while a present but empty file has size 0 and does not
    // match it.
    Report_Json size = d.present ? Report_Json(d.size) : Report_Json(nullptr);
    Report_Json sha = d.present ? Report_Json(d.sha256) : Report_Json(nullptr);
    if (!file.is_object() || file.value(FIELD_SIZE, Report_Json()) != size ||
        file.value(FIELD_SHA256, Report_Json()) != sha) {
      return false;
    }
  }
  return true;
}

// Returns the text of the string field, or empty for null or none.
std::string Text_Field(const Report_Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes the link of the newest entry of the day when it holds the same payment files.
bool Take_Unchanged(Archive_Run* run, const std::string& newest) {
  // With exceptions off, text that is not JSON comes back discarded and the day gets a correction;
  // a report that cannot be read at all still ends the run in Entry_Report.
  Report_Json doc = Report_Json::parse(Entry_Report(run->root, newest), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !Same_Payment_Files(doc)) return false;
  const Report_Json archive = doc.value(FIELD_ARCHIVE, Report_Json::object());
  run->link.entry = newest;
  if (archive.is_object()) {
    // The earlier link is copied from the entry's own report, not worked out again: the entry must
    // not be chained to itself, and Name_Archive_Entry returns before computing a link.
    run->link.previous = Text_Field(archive, FIELD_PREVIOUS);
    run->link.previous_sha256 = Text_Field(archive, FIELD_PREVIOUS_SHA256);
  }
  return true;
}

// Ends each compressed payment file; removes those of missing payment files.
void End_Compressed_Files(Archive_Run* run) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    // The tap is cleared before Finish, so that no more loaded bytes can be sent to a compressor
    // that has ended its file.
    Payment_Byte_Taps[i] = nullptr;
    run->files[i].Finish();
    if (Counts.digests[i].present) continue;
    std::string path = In_Dir(run->partial, std::string(PAYMENT_FILES[i]) + ".zst");
    // Begin_Archive opens a compressed file for every payment file before it is known which exist,
    // so one for a missing payment file has to go.
    if (int error = The_Disk->Remove_File(path.c_str()); error != 0) {
      Fail_On(path, "cannot be removed", error);
    }
  }
}

}  // namespace

void Name_Archive_Entry() {
  Archive_Run& run = The_Archive_Run();
  if (!run.asked) return;
  End_Compressed_Files(&run);
  Free_Idle_Compressors();
  Transfer_History_Tap = nullptr;
  run.link.history_size = run.history.Size();
  run.link.history_sha256 = run.history.Hex_Digest();
  Archive_Scan scan;
  std::string error;
  if (!Scan_Archive(run.root, &scan, &error)) Fail_Run(error + NO_RESULT);
  Archive_Link& link = run.link;
  if (scan.Has(run.day)) {
    int corrections = scan.days[run.day];
    // For a day with no correction yet, the newest entry is DAY and a changed run becomes DAY.1
    // with DAY as its predecessor; with 2 corrections, DAY.2 is compared and the new entry is
    // DAY.3.
    std::string newest = corrections == 0 ? run.day : run.day + "." + std::to_string(corrections);
    run.unchanged = Take_Unchanged(&run, newest);
    if (run.unchanged) return;
    link.entry = run.day + "." + std::to_string(corrections + 1);
    link.previous = newest;
  } else {
    link.entry = run.day;
    link.previous = scan.Newest_Before(run.day);
  }
  // The digest covers the whole JSON report of the previous entry, which itself holds the digest
  // of the one before, so altering an old report breaks the chain after it. The archive's first
  // entry has no predecessor and gets an empty digest.
  link.previous_sha256 =
      link.previous.empty() ? std::string() : Hex_Sha256(Entry_Report(run.root, link.previous));
}

namespace {

// Copies the output at path into the entry as name, synced and read-only.
void Copy_Into_Entry(const Archive_Run& run, const std::string& path, const std::string& name) {
  Output_File out;
  std::string copy = In_Dir(run.partial, name);
  out.Open(copy);
  Read_Through(path, [&](const char* data, size_t n) { out.Put(data, n); });
  // The copy is finished and synced under its writable mode first; only then does it become
  // read-only.
  if (!out.Finish(true)) Fail_Run(out.Error() + NO_RESULT);
  if (int error = The_Disk->Set_Mode(copy.c_str(), FILE_MODE); error != 0) {
    Fail_On(copy, "cannot be made read-only", error);
  }
}

void Copy_Outputs(const Archive_Run& run) {
  for (const char* file :
       {BUS_TOTAL_FILE, METRO_TOTAL_FILE, REPORT_FILE, REPORT_JSON_FILE, REPORT_HTML_FILE}) {
    Copy_Into_Entry(run, file, file);
  }
  if (Signing_Report()) Copy_Into_Entry(run, REPORT_SIG_FILE, REPORT_SIG_FILE);
  // The ledger's path varies with the run, so its copy gets a fixed name in the entry.
  if (Ledger_Path() != nullptr) Copy_Into_Entry(run, Ledger_Path(), LEDGER_COPY);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    // The compressed files are already in the partial entry and need only their mode;
    // End_Compressed_Files removed those of missing payment files, so changing their mode would
    // fail.
    if (!Counts.digests[i].present) continue;
    std::string path = In_Dir(run.partial, std::string(PAYMENT_FILES[i]) + ".zst");
    if (int error = The_Disk->Set_Mode(path.c_str(), FILE_MODE); error != 0) {
      Fail_On(path, "cannot be made read-only", error);
    }
  }
}

}  // namespace

// Relies on Name_Archive_Entry having set the link and the unchanged mark, and on the outputs
// being complete, since they are copied as they stand.
void Seal_Archive_Entry() {
  Archive_Run& run = The_Archive_Run();
  if (!run.asked) return;
  if (run.unchanged) {
    if (int error = The_Disk->Remove_Flat_Directory(run.partial.c_str()); error != 0) {
      Fail_On(run.partial, "cannot be removed", error);
    }
  } else {
    Copy_Outputs(run);
    std::string entry = In_Dir(run.root, run.link.entry);
    if (int error = The_Disk->Set_Mode(run.partial.c_str(), ENTRY_MODE); error != 0) {
      Fail_On(run.partial, "cannot be made read-only", error);
    }
    // The entry is synced before the rename, so that a crash cannot leave the final name on a
    // directory whose contents never reached the disk.
    if (int error = The_Disk->Sync_Directory(run.partial.c_str()); error != 0) {
      Fail_On(run.partial, "sync failed", error);
    }
    if (int error = The_Disk->Rename_Directory(run.partial.c_str(), entry.c_str()); error != 0) {
      Fail_On(run.partial, ("cannot be renamed to " + entry).c_str(), error);
    }
    run.placed = entry;  // withdrawn by Drop_Archive should the run still fail
    // The rename itself lasts only once root is synced. If that fails, placed is already set, so
    // Drop_Archive can move the entry back.
    if (int error = The_Disk->Sync_Directory(run.root.c_str()); error != 0) {
      Fail_On(run.root, "sync failed", error);
    }
  }
  Archive_Scan scan;
  std::string error;
  // Scanned again because the newest day need not be this run's: correcting an older day leaves a
  // later one newest. A failed scan falls back to the run's day, as the entry is already in place.
  std::string newest = Scan_Archive(run.root, &scan, &error) ? scan.Newest() : run.day;
  run.figures.newest_day_seconds = Day_Seconds(newest.empty() ? run.day : newest);
  run.figures.free_bytes = Free_Bytes(run.root);
  // Set last, since Run_Archive_Figures hands out the figures only once this is true.
  run.sealed = true;
}
