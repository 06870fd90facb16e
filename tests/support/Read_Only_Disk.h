// SPDX-License-Identifier: Apache-2.0
// A disk for tests of code that must never write: reads go to the real disk, and every writing
// call (open for write, put, empty, remove) is logged and refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Disk.h"

class Read_Only_Disk : public Disk {
 public:
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override {
    return Real_Disk()->Path_Identity(path, out, err);
  }
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override;
  int Empty_File(const char* path) noexcept override;
  int Remove_File(const char* path) noexcept override;

  // Every writing call so far, as "open for write PATH", "put PATH", "empty PATH", "remove PATH".
  std::vector<std::string> writes;
};
