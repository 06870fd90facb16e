// SPDX-License-Identifier: Apache-2.0
// A disk that reads files from another disk but keeps every write in memory: a run made over it
// leaves the directory as it found it, and what it wrote can be read back and compared.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Disk.h"

class Memory_Overlay_Disk : public Disk {
 public:
  // Reads go to base for every file not written through this disk. base is never asked to open a
  // file for writing, nor to write, empty or remove one.
  explicit Memory_Overlay_Disk(Disk* base) : base_(base) {}

  // A file written through this disk is read from memory; one removed through it is missing.
  // Several threads may open files for reading at once, as long as no thread writes, empties or
  // removes a file through this disk meanwhile.
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  // Starts path's content afresh in memory; it is complete when the file is closed or destroyed.
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  // A file written through this disk is told by its place in memory and its size.
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override;
  int Put_Small_File(const char* path, const char* data, size_t n) noexcept override;
  int Empty_File(const char* path) noexcept override;
  int Remove_File(const char* path) noexcept override;

  // Returns what was last written to path through this disk, or null when nothing was.
  const std::string* Written(const std::string& path) const;

 private:
  Disk* base_;
  // Written files by path; a null entry is a file removed through this disk.
  std::map<std::string, std::shared_ptr<std::string>> files_;
};
