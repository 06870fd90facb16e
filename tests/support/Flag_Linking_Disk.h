// SPDX-License-Identifier: Apache-2.0
// A disk that passes everything to the real one, but puts a link to a victim file in the flag's
// place just before the run writes the flag for the second time (its 0), as a terminal could
// between the go-ahead and the end.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "batch/Batch_Files.h"
#include "support/Real_Disk_Passthrough.h"

class Flag_Linking_Disk : public Real_Disk_Passthrough {
 public:
  enum Link { SYMBOLIC, HARD };
  Flag_Linking_Disk(std::string victim, Link link) : victim_(std::move(victim)), link_(link) {}
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    if (path == FLAG_FILE && ++flag_writes_ == 2) {
      std::filesystem::remove(path);
      if (link_ == HARD) {
        std::filesystem::create_hard_link(victim_, path);
      } else {
        std::filesystem::create_symlink(victim_, path);
      }
    }
    return Real_Disk()->Open_Write(path, mode, err);
  }

 private:
  std::string victim_;
  Link link_;
  int flag_writes_ = 0;
};
