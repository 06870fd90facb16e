// SPDX-License-Identifier: Apache-2.0
// Comparing a payment file's recorded size and SHA-256 with its digest now.
#include "outputs/Verify_Payment_Files.h"

// Looks up a payment file in the list a report recorded, then words how its present state differs
// from that record. The returned pointer refers into the caller's vector and is valid only while
// that vector is unchanged.
const Reported_File* Find_Reported_File(const std::vector<Reported_File>& files,
                                        const std::string& name) {
  for (const Reported_File& file : files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

std::string Payment_File_Verdict(const Reported_File& at_run, const File_Digest& now,
                                 bool* differs) {
  *differs = true;
  // Presence is settled first, since size and SHA-256 mean something only when the file existed
  // both times. A file missing both times passes every test and "matches".
  if (at_run.present && !now.present) {
    return "missing since the run (size " + std::to_string(at_run.size) + " at the run)";
  }
  if (!at_run.present && now.present) {
    return "present since the run (missing at the run, size " + std::to_string(now.size) + " now)";
  }
  if (at_run.present && at_run.size != now.size) {
    return "changed since the run (size " + std::to_string(at_run.size) + " -> " +
           std::to_string(now.size) + ")";
  }
  // Reached only with equal sizes, so the message can give one size.
  if (at_run.present && at_run.sha256 != now.sha256) {
    return "changed since the run (same size " + std::to_string(now.size) + ", other SHA-256)";
  }
  *differs = false;
  return "matches";
}
