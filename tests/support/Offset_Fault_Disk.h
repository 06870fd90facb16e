// SPDX-License-Identifier: Apache-2.0
// A disk over the real one whose reads of one file fail, with "Input/output error", whenever they
// would take the byte at one chosen offset: a bad spot of the file, hit by whichever call and
// thread reads it, sequential or positional, so that a failure does not depend on how many calls
// came before it.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "support/Real_Disk_Passthrough.h"

class Offset_Fault_Disk : public Real_Disk_Passthrough {
 public:
  Offset_Fault_Disk(std::string path, long long offset) : path_(std::move(path)), offset_(offset) {}
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    auto real = Real_Disk()->Open_Read(path, err, missing);
    if (real == nullptr || path != path_) return real;
    return std::make_unique<File>(this, std::move(real));
  }

  // The reads that failed so far.
  long Failed_Reads() const { return failed_; }

 private:
  class File : public Read_File {
   public:
    File(Offset_Fault_Disk* disk, std::unique_ptr<Read_File> real)
        : disk_(disk), real_(std::move(real)) {}
    long long Read(char* buf, size_t n, std::string* err) override {
      if (disk_->Hits(at_, n, err)) return -1;
      long long got = real_->Read(buf, n, err);
      if (got > 0) at_ += got;
      return got;
    }
    long long Read_At(long long offset, char* buf, size_t n, std::string* err) override {
      if (disk_->Hits(offset, n, err)) return -1;
      return real_->Read_At(offset, buf, n, err);
    }
    bool Check_Regular(std::string* err) override { return real_->Check_Regular(err); }
    bool Identity(File_Identity* out, std::string* err) override {
      return real_->Identity(out, err);
    }

   private:
    Offset_Fault_Disk* disk_;
    std::unique_ptr<Read_File> real_;
    long long at_ = 0;  // where Read reads next
  };

  // Returns true, with the reason in *err, when a read of n bytes from offset takes the bad byte.
  bool Hits(long long offset, size_t n, std::string* err) {
    if (offset_ < offset || offset_ - offset >= static_cast<long long>(n)) return false;
    ++failed_;
    *err = std::strerror(EIO);
    return true;
  }

  std::string path_;
  long long offset_;
  std::atomic<long> failed_{0};
};
