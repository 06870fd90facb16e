// SPDX-License-Identifier: Apache-2.0
// The read-only test disk.
#include "support/Read_Only_Disk.h"

#include <cerrno>

// Forwards reads to the real disk and turns the writing calls defined here into log entries. Each
// of those appends its kind and path to writes, then reports failure without reaching the real
// disk: Open_Write by a null file and a reason text, the others by EROFS. A test can therefore
// inspect writes afterwards, even if the code under test ignored the error.
std::unique_ptr<Read_File> Read_Only_Disk::Open_Read(const std::string& path, std::string* err,
                                                     bool* missing) {
  return Real_Disk()->Open_Read(path, err, missing);
}

std::unique_ptr<Write_File> Read_Only_Disk::Open_Write(const std::string& path, Write_Mode,
                                                       std::string* err) {
  writes.push_back("open for write " + path);
  *err = "refused by the read-only test disk";
  return nullptr;
}

int Read_Only_Disk::Put_Small_File(const char* path, const char*, size_t) noexcept {
  writes.push_back(std::string("put ") + path);
  return EROFS;
}

int Read_Only_Disk::Empty_File(const char* path) noexcept {
  writes.push_back(std::string("empty ") + path);
  return EROFS;
}

int Read_Only_Disk::Remove_File(const char* path) noexcept {
  writes.push_back(std::string("remove ") + path);
  return EROFS;
}

int Read_Only_Disk::Put_New_File(const char* path, const char*, size_t) noexcept {
  writes.push_back(std::string("put new ") + path);
  return EROFS;
}

int Read_Only_Disk::Replace_File(const char*, const char* to) noexcept {
  // Only the destination is logged; the source path is dropped.
  writes.push_back(std::string("replace ") + to);
  return EROFS;
}
