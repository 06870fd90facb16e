// SPDX-License-Identifier: Apache-2.0
// Listing a directory with opendir and readdir.
#include "platform/Directory_Names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool Directory_Names(const std::string& dir, std::vector<std::string>* names, std::string* error) {
  names->clear();
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  for (const dirent* entry; (entry = readdir(stream)) != nullptr; errno = 0) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int failed = errno;
  (void)closedir(stream);  // a directory only read: nothing is lost when its close fails
  if (failed != 0) {
    *error = dir + ": " + std::strerror(failed);
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

bool Is_Directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
