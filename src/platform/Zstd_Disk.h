// SPDX-License-Identifier: Apache-2.0
// A disk that serves NAME from NAME.zst of another disk, decompressed as it is read, so that a
// settlement reads an archived entry's compressed payment files as if they were plain.
#pragma once

#include <memory>
#include <string>

#include "platform/Disk.h"

class Zstd_Disk : public Disk {
 public:
  // Every call goes to base; only Open_Read looks for a compressed file first.
  explicit Zstd_Disk(Disk* base) : base_(base) {}

  // Opens path + ".zst" on base and returns a file whose reads give its frames' decompressed
  // bytes; when there is no such file, opens path itself. A read of a corrupt or truncated frame
  // fails, its reason naming the compressed file.
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override;
  int Empty_File(const char* path) noexcept override;
  int Remove_File(const char* path) noexcept override;

 private:
  Disk* base_;
};
