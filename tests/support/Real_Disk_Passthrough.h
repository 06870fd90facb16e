// SPDX-License-Identifier: Apache-2.0
// A disk that passes every call to the real disk: the base of a test's disk that changes only the
// calls its fault needs (it overrides those and calls these for the rest).
#pragma once

#include <memory>
#include <string>

#include "platform/Disk.h"

class Real_Disk_Passthrough : public Disk {
 public:
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    return Real_Disk()->Open_Read(path, err, missing);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    return Real_Disk()->Open_Write(path, mode, err);
  }
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override {
    return Real_Disk()->Path_Identity(path, out, err);
  }
};
