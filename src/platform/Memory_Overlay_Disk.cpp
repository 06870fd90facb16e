// SPDX-License-Identifier: Apache-2.0
// The in-memory overlay: written files are strings, shared with the open files that read or write
// them, so a file reopened for reading while still being written sees the bytes so far.
#include "platform/Memory_Overlay_Disk.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// A file in memory is told by the string that holds it and its size.
File_Identity Identity_Of(const std::string& text) {
  File_Identity id;
  id.inode = reinterpret_cast<uintptr_t>(&text);
  id.size = static_cast<long long>(text.size());
  return id;
}

class Memory_Read_File : public Read_File {
 public:
  explicit Memory_Read_File(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  long long Read(char* buf, size_t n, std::string*) override {
    size_t left = text_->size() - at_;
    if (n > left) n = left;
    std::memcpy(buf, text_->data() + at_, n);
    at_ += n;
    return static_cast<long long>(n);
  }
  bool Check_Regular(std::string*) override { return true; }
  bool Identity(File_Identity* out, std::string*) override {
    *out = Identity_Of(*text_);
    return true;
  }

 private:
  std::shared_ptr<const std::string> text_;
  size_t at_ = 0;
};

class Memory_Write_File : public Write_File {
 public:
  explicit Memory_Write_File(std::shared_ptr<std::string> text) : text_(std::move(text)) {}
  bool Write(const char* data, size_t n, std::string*) override {
    text_->append(data, n);  // std::bad_alloc ends the caller's run as running out of memory does
    return true;
  }
  bool Check_Regular(std::string*) override { return true; }
  // The content is always exactly the bytes written: there is nothing to cut or flush.
  bool Cut(std::string*) override { return true; }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }

 private:
  std::shared_ptr<std::string> text_;
};

}  // namespace

std::unique_ptr<Read_File> Memory_Overlay_Disk::Open_Read(const std::string& path, std::string* err,
                                                          bool* missing) {
  auto found = files_.find(path);
  if (found == files_.end()) return base_->Open_Read(path, err, missing);
  *missing = found->second == nullptr;
  if (*missing) {
    *err = std::strerror(ENOENT);
    return nullptr;
  }
  return std::make_unique<Memory_Read_File>(found->second);
}

bool Memory_Overlay_Disk::Path_Identity(const std::string& path, File_Identity* out,
                                        std::string* err) {
  auto found = files_.find(path);
  if (found == files_.end()) return base_->Path_Identity(path, out, err);
  if (found->second == nullptr) {
    *err = std::strerror(ENOENT);
    return false;
  }
  *out = Identity_Of(*found->second);
  return true;
}

std::unique_ptr<Write_File> Memory_Overlay_Disk::Open_Write(const std::string& path, Write_Mode,
                                                            std::string*) {
  // Both modes give the bytes written once the file is closed; in memory, starting empty is both.
  auto text = std::make_shared<std::string>();
  files_[path] = text;
  return std::make_unique<Memory_Write_File>(std::move(text));
}

int Memory_Overlay_Disk::Put_Small_File(const char* path, const char* data, size_t n) noexcept {
  try {
    files_[path] = std::make_shared<std::string>(data, n);
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

int Memory_Overlay_Disk::Empty_File(const char* path) noexcept {
  try {
    auto found = files_.find(path);
    if (found != files_.end()) {
      if (found->second != nullptr) found->second->clear();
      return 0;
    }
    // A file only on the base disk is emptied in memory, when it exists there.
    std::string err;
    bool missing = false;
    if (base_->Open_Read(path, &err, &missing) == nullptr && missing) return 0;
    files_[path] = std::make_shared<std::string>();
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

int Memory_Overlay_Disk::Remove_File(const char* path) noexcept {
  try {
    files_[path] = nullptr;
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

const std::string* Memory_Overlay_Disk::Written(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : found->second.get();
}
