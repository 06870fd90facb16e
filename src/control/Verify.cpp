// SPDX-License-Identifier: Apache-2.0
// --verify: the lock, the report, the re-settlement over an in-memory overlay, the checks.
#include "control/Verify.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "control/End_Process.h"
#include "control/Exit_Status.h"
#include "control/Initiation_control.h"
#include "control/Verify_Figures.h"
#include "outputs/Verify_Payment_Files.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Ed25519.h"
#include "platform/File_Compare.h"
#include "platform/Memory_Overlay_Disk.h"
#include "platform/Run_Lock.h"
#include "platform/Sha256.h"
#ifdef FARE_HAVE_ARCHIVE
#include "platform/Zstd_Disk.h"
#endif
#include "report/Verify_Report.h"

namespace {

// The report's first bytes that are read to tell a failed run's text report.
constexpr size_t REPORT_HEAD = 4096;
// A total file holds two numbers; anything much longer differs anyway.
constexpr size_t TOTAL_FILE_LIMIT = 4096;

// Collects the check lines and counts the differences. The lines are printed only once every
// check has been made, so a verification that cannot finish prints none of them.
struct Checks {
  std::string lines;
  long long differences = 0;
  void Line(const std::string& file, const std::string& verdict, bool differs) {
    lines += file + ": " + verdict + "\n";
    if (differs) ++differences;
  }
};

// Returns EXIT_SETTLED when no run holds the directory, which this process then shares until it
// ends; otherwise reports and returns EXIT_LOCKED or EXIT_FAILED.
int Share_Directory_Lock() {
  Shared_Lock_Result lock = Try_Shared_Run_Lock(LOCK_FILE_NAME);
  switch (lock.outcome) {
    case SHARED_TAKEN:
    case SHARED_NO_FILE:
      return EXIT_SETTLED;
    case SHARED_HELD:
      Diagnose(lock.holder_pid > 0 ? "a run (process " + std::to_string(lock.holder_pid) +
                                         ") is settling this directory; cannot verify now"
                                   : "a run is settling this directory; cannot verify now");
      return EXIT_LOCKED;
    case SHARED_FAILED:
      break;
  }
  Diagnose(std::string(LOCK_FILE_NAME) + ": cannot try the run lock: " + lock.reason +
           "; cannot verify");
  return EXIT_FAILED;
}

// Returns the bytes of the JSON report. Throws Run_Failure when there is none or it cannot be read.
std::string Read_Json_Report(Disk* disk) {
  std::string text, error;
  File_Outcome got = Read_Whole_File(disk, REPORT_JSON_FILE, &text, &error);
  if (got == FILE_MISSING) {
    Fail_Run(std::string(REPORT_JSON_FILE) + ": missing; there is no report of a settled run");
  }
  if (got == FILE_FAILED) Fail_Run(error);
  return text;
}

// Checks "Settlement_Report.sig" against json, the bytes of the JSON report, and the trusted key.
// Returns true when it holds; otherwise prints head, why and the verdict, and returns false.
bool Signature_Holds_For(Disk* disk, const std::string& json, const Ed25519_Key& key,
                         const std::string& head) {
  std::string signature, error;
  File_Outcome got =
      Read_Whole_File(disk, REPORT_SIG_FILE, &signature, &error, ED25519_SIGNATURE_BYTES + 1);
  if (got == FILE_FAILED) Fail_Run(error);
  const char* why = nullptr;
  if (got == FILE_MISSING) {
    why = "missing: the report is not signed";
  } else if (!Signature_Holds(key, json, signature)) {
    why =
        "does not hold: Settlement_Report.json was not signed with the trusted key, or was "
        "changed since";
  }
  if (why == nullptr) return true;
  std::printf("%s%s: %s\nNOT verified: the report's signature does not hold\n", head.c_str(),
              REPORT_SIG_FILE, why);
  Flush_Stdout();
  return false;
}

// Returns the report of the settled run the directory's outputs came from, json being the JSON
// report's bytes. Throws Run_Failure when there is none: a report of a failed run, or one that
// cannot be read.
Run_Report Read_Settled_Report(Disk* disk, const std::string& json) {
  std::string text, error;
  // The failure path writes the text report first; its first line names a failed run.
  File_Outcome got = Read_Whole_File(disk, REPORT_FILE, &text, &error, REPORT_HEAD);
  if (got == FILE_DONE && text.rfind("status: failed", 0) == 0) {
    Fail_Run(std::string(REPORT_FILE) + ": the report of a failed run (" +
             text.substr(0, text.find('\n')) + ")");
  }
  Run_Report report;
  if (!Parse_Run_Report(json, &report, &error)) {
    Fail_Run(std::string(REPORT_JSON_FILE) + ": not a settlement report: " + error);
  }
  if (!Is_Settled_Status(report.status)) {
    Fail_Run(std::string(REPORT_JSON_FILE) +
             ": the report of a run that did not settle (status \"" + report.status + "\"" +
             (report.failure_reason.empty() ? "" : ": " + report.failure_reason) + ")");
  }
  for (const char* name : PAYMENT_FILES) {
    if (Find_Reported_File(report.files, name) == nullptr) {
      Fail_Run(std::string(REPORT_JSON_FILE) + ": lists no " + name + "; not a settlement report");
    }
  }
  return report;
}

// Returns text with every control character shown as \xHH, so that it stays on its line.
std::string On_One_Line(const std::string& text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    char hex[8];
    (void)std::snprintf(hex, sizeof hex, "\\x%02X", byte);  // 4 characters: always fits
    out += hex;
  }
  return out;
}

// Notes the day and the directory the report names, before the checks; a business date other
// than date (when one is asked for) is a difference: a report of another day.
void Check_Identity(const Run_Report& report, const std::string& date, Checks* checks) {
  const std::string day = On_One_Line(report.business_date);
  if (date.empty() || report.business_date == date) {
    checks->lines += "business date: " + day + "\n";
  } else {
    checks->Line("business date", day + " differs: --date asks for " + date, true);
  }
  checks->lines += "batch directory: " + On_One_Line(report.directory) + "\n";
}

// Runs the batch steps as a run does, from loading to both total files, with every write kept in
// overlay. No wait, no flag, no report and no console block.
void Resettle(Memory_Overlay_Disk* overlay) {
  Disk_In_Place in_place(overlay);
  Start_Up();
  Settle_Batch();
  Bus_Company_Interface();
  Metro_Company_Interface();
}

// Compares each payment file's size and SHA-256, as the re-settlement's digests found them, with
// the report's record of the run.
void Check_Payment_Files(const Run_Report& report, Checks* checks) {
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    bool differs = false;
    std::string verdict = Payment_File_Verdict(*Find_Reported_File(report.files, PAYMENT_FILES[i]),
                                               Counts.digests[i], &differs);
    checks->Line(PAYMENT_FILES[i], verdict, differs);
  }
}

// Compares the total file name on disk with what the overlay holds for it.
void Check_Total(Disk* disk, const Memory_Overlay_Disk& overlay, const char* name, Checks* checks) {
  const std::string settled = *overlay.Written(name);
  std::string on_disk, error;
  File_Outcome got = Read_Whole_File(disk, name, &on_disk, &error, TOTAL_FILE_LIMIT);
  if (got == FILE_FAILED) Fail_Run(error);
  const std::string should = "the payment files settle to \"" + settled + "\"";
  if (got == FILE_MISSING) {
    checks->Line(name, "missing; " + should, true);
  } else if (on_disk != settled) {
    checks->Line(name,
                 "differs: holds \"" + Visible(on_disk.data(), on_disk.size()) + "\", " + should,
                 true);
  } else {
    checks->Line(name, "matches", false);
  }
}

// Compares "trans_history.txt" on disk, line by line, with the one the overlay holds.
void Check_Trans_History(Disk* disk, const Memory_Overlay_Disk& overlay, Checks* checks) {
  const std::string& settled = *overlay.Written(TRANS_HISTORY_FILE);
  Line_Comparison c;
  std::string error;
  File_Outcome got = Compare_File_Lines(disk, TRANS_HISTORY_FILE, settled, &c, &error);
  if (got == FILE_FAILED) Fail_Run(error);
  if (got == FILE_MISSING) {
    checks->Line(TRANS_HISTORY_FILE, "missing", true);
  } else if (c.same) {
    checks->Line(TRANS_HISTORY_FILE, "matches", false);
  } else if (c.first_differing_line > 0) {
    checks->Line(TRANS_HISTORY_FILE, "differs from line " + std::to_string(c.first_differing_line),
                 true);
  } else {
    checks->Line(TRANS_HISTORY_FILE,
                 "has " + std::to_string(c.lines_found) + " lines, expected " +
                     std::to_string(c.lines_expected),
                 true);
  }
}

// Compares the trans_history.txt the re-settlement wrote with the size and SHA-256 an archived
// day's report holds in place of the file.
void Check_Trans_History_Digest(const Run_Report& report, const Memory_Overlay_Disk& overlay,
                                Checks* checks) {
  const std::string& settled = *overlay.Written(TRANS_HISTORY_FILE);
  Sha256 digest;
  digest.Update(settled.data(), settled.size());
  const std::string sha256 = digest.Hex_Digest();
  const long long size = static_cast<long long>(settled.size());
  if (size == report.history_size && sha256 == report.history_sha256) {
    checks->Line(TRANS_HISTORY_FILE, "matches the report's digest", false);
    return;
  }
  checks->Line(TRANS_HISTORY_FILE,
               "differs: the report holds " + std::to_string(report.history_size) +
                   " bytes with SHA-256 " + report.history_sha256 +
                   ", the payment files settle to " + std::to_string(size) + " bytes with " +
                   sha256,
               true);
}

// Returns the disk the re-settlement reads: an archived day's payment files are compressed. The
// other files are read from disk itself.
Disk* Source_Disk(Disk* disk, const Run_Report& report, std::unique_ptr<Disk>* keep) {
#ifdef FARE_HAVE_ARCHIVE
  if (report.archived) {
    *keep = std::make_unique<Zstd_Disk>(disk);
    return keep->get();
  }
#else
  (void)keep;  // a build without zstd has no compressed-file disk to keep
  if (report.archived) Fail_Run("an archived day cannot be verified by this build");
#endif
  return disk;
}

// Re-proves the directory's outputs, first the report's signature when trust_key is not null;
// throws Run_Failure or bad_alloc when it cannot.
int Verify(Disk* disk, const Ed25519_Key* trust_key, const std::string& date) {
  const std::string json = Read_Json_Report(disk);
  Checks checks;
  if (trust_key != nullptr) {
    checks.lines = "trusted key: SHA-256 " + Public_Key_Fingerprint(*trust_key) + "\n";
    if (!Signature_Holds_For(disk, json, *trust_key, checks.lines)) return EXIT_UNSIGNED;
  }
  Run_Report report = Read_Settled_Report(disk, json);
  Check_Identity(report, date, &checks);
  std::unique_ptr<Disk> keep;
  Memory_Overlay_Disk overlay(Source_Disk(disk, report, &keep));
  Resettle(&overlay);
  if (trust_key != nullptr) checks.Line(REPORT_SIG_FILE, "holds for the trusted key", false);
  Check_Payment_Files(report, &checks);
  Check_Total(disk, overlay, BUS_TOTAL_FILE, &checks);
  Check_Total(disk, overlay, METRO_TOTAL_FILE, &checks);
  if (report.archived) {
    Check_Trans_History_Digest(report, overlay, &checks);
  } else {
    Check_Trans_History(disk, overlay, &checks);
  }
  Report_Verdict reports[3];
  Check_Report_Figures(disk, &overlay, report, reports);
  for (const Report_Verdict& r : reports) checks.Line(r.name, r.verdict, r.differs);
  (void)std::fputs(checks.lines.c_str(), stdout);  // a failed write is caught by Flush_Stdout
  // Without a trusted key the payment files were checked against digests the report gives itself.
  const char* trusted = trust_key != nullptr ? "" : " (the report's own digests were trusted)";
  if (checks.differences == 0) {
    std::printf("verified%s\n", trusted);
  } else {
    std::printf("NOT verified: %lld differences%s\n", checks.differences, trusted);
  }
  Flush_Stdout();
  return checks.differences == 0 ? EXIT_SETTLED : EXIT_DIFFERS;
}

// Returns message without the run's "; no result is written": a verification writes none anyway.
std::string Without_Result_Note(std::string message) {
  const std::string note = "; no result is written";
  size_t at = message.rfind(note);
  if (at != std::string::npos && at + note.size() == message.size()) message.resize(at);
  return message;
}

// Reports on stderr why the directory cannot be verified.
void Report_Cannot_Verify(const char* reason) noexcept {
  try {
    Diagnose("cannot verify: " + Without_Result_Note(reason));
  } catch (...) {  // memory ran out: say it without building a message
    Diagnose_Raw("cannot verify:");
    Diagnose_Raw(reason);
  }
}

}  // namespace

int Verify_Directory(const Ed25519_Key* trust_key, const std::string& date) noexcept {
  try {
    int status = Share_Directory_Lock();
    if (status != EXIT_SETTLED) return status;
    return Verify(The_Disk, trust_key, date);
  } catch (const Run_Failure& failure) {
    Report_Cannot_Verify(failure.what());
  } catch (const std::bad_alloc&) {
    Report_Cannot_Verify("out of memory");
  } catch (const std::exception& error) {
    Report_Cannot_Verify(error.what());
  } catch (...) {
    Report_Cannot_Verify("unexpected error");
  }
  return EXIT_FAILED;
}
