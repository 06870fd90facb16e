// SPDX-License-Identifier: Apache-2.0
// The system's directory calls behind Disk: creating, sealing, renaming, syncing and removing the
// archive's entry directories, and examining the archive's root.
#include "platform/Directory_Calls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Disk.h"
#include "platform/Open_No_Follow.h"

#ifndef _WIN32
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

// Turns directory operations into system calls, with the Disk methods returning 0 or an errno
// value instead of throwing. A Windows build answers ENOSYS, refuses the root check with a reason
// and gives -1 for free space, while other builds do the work through POSIX calls. Listing is
// shared by both, and nothing is remembered between calls.
int Disk::Make_Directory(const char*) noexcept { return ENOSYS; }
int Disk::Set_Mode(const char*, unsigned) noexcept { return ENOSYS; }
int Disk::Rename_Directory(const char*, const char*) noexcept { return ENOSYS; }
int Disk::Sync_Directory(const char*) noexcept { return ENOSYS; }
int Disk::Remove_Flat_Directory(const char*) noexcept { return ENOSYS; }

bool Check_Private_Directory(const std::string&, std::string* reason) {
  *reason = "a sealed archive needs POSIX permissions, which this build does not have";
  return false;
}

long long Free_Bytes(const std::string&) { return -1; }

#else

int Disk::Make_Directory(const char* path) noexcept {
  return mkdir(path, S_IRWXU) == 0 ? 0 : errno;
}

int Disk::Set_Mode(const char* path, unsigned mode) noexcept {
  return chmod(path, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int Disk::Rename_Directory(const char* from, const char* to) noexcept {
  // RENAME_NOREPLACE makes an existing target fail with EEXIST; a plain rename would silently
  // replace an empty directory.
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int Disk::Sync_Directory(const char* path) noexcept {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  // A close error is reported only when fsync succeeded, so the first failure is the one returned.
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int Disk::Remove_Flat_Directory(const char* path) noexcept {
  struct stat st;
  // A path already gone counts as removed. lstat does not follow a symbolic link, so a link ends
  // in ENOTDIR below and its target is untouched.
  if (lstat(path, &st) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Entries cannot be unlinked from a directory its owner may not write, so owner access is
  // restored first.
  if (chmod(path, S_IRWXU) != 0) return errno;
  try {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      int removed = Remove_No_Follow(entry.path().c_str());
      if (removed != 0 && removed != ENOENT) return removed;
    }
    if (error) return error.value();
  } catch (...) {
    // Advancing the loop's iterator or building a path can throw, and an exception leaving a
    // noexcept function would terminate the program.
    return ENOMEM;
  }
  return rmdir(path) == 0 ? 0 : errno;
}

bool Check_Private_Directory(const std::string& path, std::string* reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *reason = errno == ENOENT ? "does not exist" : std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *reason = "is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *reason = "is not owned by the user of the run";
    return false;
  }
  // Only the write bits matter: mode 0755 passes, while 0775 is refused for its group bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *reason = "may be written by its group or others; make it writable by its owner only";
    return false;
  }
  return true;
}

long long Free_Bytes(const std::string& path) {
  struct statvfs fs_info;
  if (statvfs(path.c_str(), &fs_info) != 0) return -1;
  // Blocks times block size, widened before multiplying: 1000 blocks of 4096 bytes give 4096000.
  return static_cast<long long>(fs_info.f_bavail) * static_cast<long long>(fs_info.f_frsize);
}

#endif

bool List_Directory(const std::string& path, std::vector<std::string>* names, std::string* err) {
  std::error_code error;
  fs::directory_iterator it(path, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    names->push_back(it->path().filename().string());
  }
  // Names appended before a failure stay in *names.
  if (error) *err = path + ": cannot be listed: " + error.message();
  return !error;
}
