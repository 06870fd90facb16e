// SPDX-License-Identifier: Apache-2.0
// A disk that passes every call through to another and counts the bytes its reads return, so a
// caller can learn how many bytes a reader it does not own took from a file.
#pragma once

#include "platform/Disk.h"

class Counting_Disk : public Disk {
 public:
  explicit Counting_Disk(Disk* inner) : inner_(inner) {}
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override;
  int Empty_File(const char* path) noexcept override;
  int Remove_File(const char* path) noexcept override;
  int Read_Small_File(const char* path, char* data, size_t capacity, size_t* n) noexcept override;
  int Put_New_File(const char* path, const char* data, size_t n) noexcept override;
  int Replace_File(const char* from, const char* to) noexcept override;

  // Returns the bytes read through files opened here since the last Reset.
  long long Bytes_Read() const { return bytes_; }
  void Reset() { bytes_ = 0; }

 private:
  Disk* inner_;
  long long bytes_ = 0;
};
