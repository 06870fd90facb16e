// SPDX-License-Identifier: Apache-2.0
// What the archive's root holds (its entries by name), and the state of the run's own entry, shared
// by the steps of outputs/Archive.h.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "batch/Batch_Files.h"
#include "outputs/Archive_Link.h"
#include "platform/Byte_Sink.h"
#include "platform/Sha256.h"
#include "platform/Zstd_File.h"

// The entries of a root: each day with an entry ROOT/DAY/, and its highest correction DAY.N (0
// for none). Other names (the partial entries, anything else) are left out.
struct Archive_Scan {
  std::map<std::string, int> days;  // day -> highest correction number

  bool Has(const std::string& day) const { return days.count(day) != 0; }
  // The newest day before `day` with an entry; empty for none.
  std::string Newest_Before(const std::string& day) const;
  // The newest day of all; empty for none.
  std::string Newest() const { return days.empty() ? std::string() : days.rbegin()->first; }
};

// Reads root's entries into *scan. Returns false with "ROOT: cannot be listed: REASON" in *err.
bool Scan_Archive(const std::string& root, Archive_Scan* scan, std::string* err);

// Returns the day's 00:00 UTC in Unix seconds.
long long Day_Seconds(const std::string& date);

// The size and SHA-256 of the bytes it takes (trans_history.txt's, as they are read back).
class Digest_Tap : public Byte_Sink {
 public:
  void Start() {
    sha_ = std::make_unique<Sha256>();
    size_ = 0;
  }
  void Take(const char* data, size_t n) override {
    sha_->Update(data, n);
    size_ += static_cast<long long>(n);
  }
  long long Size() const { return size_; }
  std::string Hex_Digest() { return sha_->Hex_Digest(); }

 private:
  std::unique_ptr<Sha256> sha_;
  long long size_ = 0;
};

// The run's entry, from Ask_For_Archive to Seal_Archive_Entry.
struct Archive_Run {
  bool asked = false;
  std::string root, day, partial;  // partial: ROOT/.DAY.partial
  Zstd_File files[PAYMENT_FILE_COUNT];
  Digest_Tap history;  // trans_history.txt
  Archive_Link link;
  bool unchanged = false;  // the newest entry of the day holds the same payment files
  bool sealed = false;
  std::string placed;  // the entry's path once renamed into place by this run; else empty
  Archive_Figures figures;
};

Archive_Run& The_Archive_Run();

// Returns "PARTIAL/NAME" (or "ROOT/NAME").
inline std::string In_Dir(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}
