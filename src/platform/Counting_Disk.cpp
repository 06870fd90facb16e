// SPDX-License-Identifier: Apache-2.0
// The byte-counting disk.
#include "platform/Counting_Disk.h"

#include <utility>

namespace {

// Wraps each file opened for reading so that the bytes its reads return are added to one counter
// in the disk that opened it. Open_Read makes the wrapper, whose Read adds to the counter through
// a pointer; the other calls defined here go straight to the inner disk and count nothing. Files
// open together share the counter without a lock, so their reads must not overlap.
class Counting_Read_File : public Read_File {
 public:
  Counting_Read_File(std::unique_ptr<Read_File> inner, long long* bytes)
      : inner_(std::move(inner)), bytes_(bytes) {}
  long long Read(char* buf, size_t n, std::string* err) override {
    long long got = inner_->Read(buf, n, err);
    // Zero or a negative result leaves the total alone: reads returning 4096, 100 and 0 add 4196.
    if (got > 0) *bytes_ += got;
    return got;
  }
  bool Check_Regular(std::string* err) override { return inner_->Check_Regular(err); }

 private:
  std::unique_ptr<Read_File> inner_;
  // Points into the Counting_Disk that opened the file, which must therefore outlive it.
  long long* bytes_;
};

}  // namespace

std::unique_ptr<Read_File> Counting_Disk::Open_Read(const std::string& path, std::string* err,
                                                    bool* missing) {
  auto file = inner_->Open_Read(path, err, missing);
  if (!file) return nullptr;
  return std::make_unique<Counting_Read_File>(std::move(file), &bytes_);
}

std::unique_ptr<Write_File> Counting_Disk::Open_Write(const std::string& path, Write_Mode mode,
                                                      std::string* err) {
  return inner_->Open_Write(path, mode, err);
}

int Counting_Disk::Put_Small_File(const char* path, const char* data, size_t n) noexcept {
  return inner_->Put_Small_File(path, data, n);
}

int Counting_Disk::Empty_File(const char* path) noexcept { return inner_->Empty_File(path); }

int Counting_Disk::Remove_File(const char* path) noexcept { return inner_->Remove_File(path); }

// Only Read_File's bytes are counted: the small file's read is not one of a reader's.
int Counting_Disk::Read_Small_File(const char* path, char* data, size_t capacity,
                                   size_t* n) noexcept {
  return inner_->Read_Small_File(path, data, capacity, n);
}

int Counting_Disk::Put_New_File(const char* path, const char* data, size_t n) noexcept {
  return inner_->Put_New_File(path, data, n);
}

int Counting_Disk::Replace_File(const char* from, const char* to) noexcept {
  return inner_->Replace_File(from, to);
}
