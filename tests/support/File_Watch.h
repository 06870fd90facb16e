// SPDX-License-Identifier: Apache-2.0
// Watches a directory for a program closing one of its files, so an end-to-end test can act
// between two polls of the flag without pausing the program or racing it.
#pragma once

#include <functional>
#include <string>

class File_Watch {
 public:
  // Starts watching the file name in dir.
  File_Watch(const std::string& dir, const std::string& name);
  ~File_Watch();
  File_Watch(const File_Watch&) = delete;
  File_Watch& operator=(const File_Watch&) = delete;

  // Waits until the file has been closed after reading (not writing) count times since the watch
  // began. Returns false when running() turns false or limit_seconds pass first.
  bool Wait_Read_Closes(int count, const std::function<bool()>& running, int limit_seconds);

 private:
  std::string name_;
  int fd_ = -1;
  int read_closes_ = 0;
};
