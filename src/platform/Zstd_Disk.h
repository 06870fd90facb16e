// SPDX-License-Identifier: Apache-2.0
// A disk that serves NAME from NAME.zst of another disk, decompressed as it is read, so that a
// settlement reads an archived entry's compressed payment files as if they were plain.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/Disk.h"

class Zstd_Disk : public Disk {
 public:
  // Every call goes to base; only Open_Read looks for a compressed file first.
  explicit Zstd_Disk(Disk* base) : base_(base) {}

  // Opens path + ".zst" on base and returns a file whose reads give its frames' decompressed
  // bytes; when there is no such file, opens path itself. The compressed file is decompressed
  // once at the open to learn its size, which its identity gives; a corrupt or truncated frame
  // fails the open (or a later read), the reason naming the compressed file.
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  // The identity of path + ".zst" with the decompressed size found when it was opened (-1, which
  // no open file has, when it was not opened as it is now); of path when there is no .zst.
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override;
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override;
  int Empty_File(const char* path) noexcept override;
  int Remove_File(const char* path) noexcept override;

 private:
  using Key = std::tuple<unsigned long long, unsigned long long, long long, long long, long long>;
  static Key Key_Of(const File_Identity& id) {
    return {id.device, id.inode, id.size, id.mtime_ns, id.ctime_ns};
  }
  Disk* base_;
  // The decompressed size of each compressed file opened, by its identity; files may be opened on
  // several threads at once.
  std::mutex sizes_lock_;
  std::map<Key, long long> sizes_;
};
