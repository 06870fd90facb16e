// SPDX-License-Identifier: Apache-2.0
// Signing the JSON report.
#include "outputs/Report_Signature.h"

#include <cstring>
#include <exception>

#include "batch/Batch_Files.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/Ed25519.h"
#include "platform/Output_File.h"

namespace {

// Kept for the process: the key is read once and lives only in memory.
Ed25519_Key_Ptr& Sign_Key() {
  static Ed25519_Key_Ptr key;
  return key;
}

}  // namespace

bool Take_Sign_Key(const std::string& path) noexcept {
  try {
    // A failed read leaves the key null, so Signing_Report() stays false and
    // Write_Report_Signature does nothing.
    std::string error;
    Sign_Key() = Read_Private_Key(path, &error);
    if (Sign_Key()) return true;
    Diagnose(error + "; nothing was done");
  } catch (const std::exception&) {
    // A fixed text through Diagnose_Raw, since building a std::string here could fail again and an
    // exception leaving a noexcept function ends the process.
    Diagnose_Raw("out of memory while reading the signing key; nothing was done");
  }
  return false;
}

bool Signing_Report() noexcept { return Sign_Key() != nullptr; }

void Write_Report_Signature(const std::string& json) {
  if (!Signing_Report()) {
    // An earlier signed run's signature is of another report: --trust-key would call it a
    // forgery, where the truth is that this report is not signed.
    int error = The_Disk->Remove_File(REPORT_SIG_FILE);
    if (error != 0) {
      Fail_Run(std::string(REPORT_SIG_FILE) + ": an earlier run's signature cannot be removed: " +
               std::strerror(error) + "; no result is written");
    }
    return;
  }
  std::string signature, error;
  if (!Sign_Message(*Sign_Key(), json, &signature, &error)) {
    Fail_Run(std::string(REPORT_SIG_FILE) + ": " + error + "; no result is written");
  }
  if (!Write_Whole_File(REPORT_SIG_FILE, signature, true, &error)) {
    Fail_Run(error + "; no result is written");
  }
}
