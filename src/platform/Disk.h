// SPDX-License-Identifier: Apache-2.0
// The file layer under every read and write of the batch. The program uses The_Disk; tests
// replace it with a disk that counts or fails calls, so every I/O error path can be exercised.
// Opens never block, and the batch only works on regular files (Open_Regular_Read/Write): a FIFO
// or a device in place of one of its files is refused instead of waited on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/File_Identity.h"

// A file open for reading. Closed when destroyed.
class Read_File {
 public:
  virtual ~Read_File() = default;
  // Reads up to n bytes into buf. Returns the number of bytes read, 0 at the end of the file, or
  // -1 on error with the system's reason in *err.
  virtual long long Read(char* buf, size_t n, std::string* err) = 0;
  // Returns true when the open file is a regular file, from a stat of the open file, and makes
  // later reads block as usual. Otherwise returns false with the reason in *err: "not a regular
  // file" or the system's reason for the failed stat.
  virtual bool Check_Regular(std::string* err) = 0;
  // Fills *out with the identity of the open file, from a stat of it. Returns false with the
  // system's reason in *err.
  virtual bool Identity(File_Identity* out, std::string* err) = 0;
};

// A file open for writing (see Write_Mode). Destroying it without Close closes it (cutting a
// WRITE_OVER file as Close does) and ignores any error.
class Write_File {
 public:
  virtual ~Write_File() = default;
  // Writes all n bytes. Returns false on error, with the reason in *err.
  virtual bool Write(const char* data, size_t n, std::string* err) = 0;
  // As Read_File::Check_Regular.
  virtual bool Check_Regular(std::string* err) = 0;
  // Cuts a WRITE_OVER file to the bytes written so far (nothing to do for EMPTY_FIRST), as Close
  // would, so that a caller can tell a failed cut from a failed close. Returns false on error.
  virtual bool Cut(std::string* err) = 0;
  // Flushes what was written to stable storage. Returns false on error.
  virtual bool Sync(std::string* err) = 0;
  // Starts writing to stable storage, without waiting for it, what was written since the last
  // call, so that a later Sync has little left to do. Only a hint: it does nothing where the system
  // has no such call, and a write-back error is left for Sync to report.
  virtual void Start_Write_Back() {}
  // Closes the file, first cutting a WRITE_OVER file to the bytes written. Returns false on error;
  // the file is closed either way.
  virtual bool Close(std::string* err) = 0;
};

// What opening a file for writing does to a file that already exists.
enum Write_Mode {
  EMPTY_FIRST,  // it is truncated to empty by the open
  // It is written over from its start and cut to the bytes written by Close. The result is the
  // same, but a large file rewritten on every run keeps its disk blocks: the file system neither
  // frees them nor flushes the file at close, as it does for a file truncated to empty. Until
  // Close, the old bytes beyond those written so far remain.
  WRITE_OVER,
};

class Disk {
 public:
  virtual ~Disk() = default;
  // Opens path for reading without waiting for a partner (a FIFO opens at once). Returns the file,
  // or null with the reason in *err and *missing set to whether path does not exist.
  virtual std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                               bool* missing) = 0;
  // Opens path for writing, creating it when missing, as mode says, without waiting for a partner
  // (a FIFO nobody reads fails with "not a regular file"). Returns the file, or null with the
  // reason in *err.
  virtual std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                                 std::string* err) = 0;
  // Fills *out with the identity of the file path names now, following a symbolic link as
  // Open_Read does: compared with an open file's identity, it tells whether the name still leads
  // to that file. Returns false with the reason in *err.
  virtual bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) = 0;

  // The failure path's calls. They allocate nothing, so a run that has run out of memory can
  // still withdraw its results; a disk that does not override them uses the system's files.
  // Replaces the whole content of path by the n bytes at data, synced to stable storage. Returns 0,
  // or the system's error number.
  virtual int Put_Small_File(const char* path, const char* data, size_t n) noexcept;
  // Empties path, synced, when it exists. Returns 0 (also when it does not exist), or the
  // system's error number.
  virtual int Empty_File(const char* path) noexcept;
  // Removes the file path (never a directory). Returns 0 (also when it did not exist), or the
  // system's error number.
  virtual int Remove_File(const char* path) noexcept;

  // The archive's directory calls (Directory_Calls.cpp). Each returns 0 or the system's error
  // number (ENOSYS where the system has no such call); a disk that does not override them uses the
  // system's directories.
  // Creates the directory path, readable and writable by its owner only.
  virtual int Make_Directory(const char* path) noexcept;
  // Sets the permission bits of path (a file or a directory) to mode, whatever the umask.
  virtual int Set_Mode(const char* path, unsigned mode) noexcept;
  // Renames the directory from to to, failing with EEXIST when to exists.
  virtual int Rename_Directory(const char* from, const char* to) noexcept;
  // Flushes the directory path's entries and its own metadata to stable storage.
  virtual int Sync_Directory(const char* path) noexcept;
  // Removes the directory path and the files in it (it holds no directories), after making it
  // writable by its owner. Returns 0 also when it did not exist.
  virtual int Remove_Flat_Directory(const char* path) noexcept;
};

// Opens path on The_Disk for reading and checks that it is a regular file. Returns the file, or
// null with the reason in *err and *missing set to whether path does not exist.
std::unique_ptr<Read_File> Open_Regular_Read(const std::string& path, std::string* err,
                                             bool* missing);
// Opens path on The_Disk for writing as mode says and checks that it is a regular file. Returns
// the file, or null with the reason in *err.
std::unique_ptr<Write_File> Open_Regular_Write(const std::string& path, Write_Mode mode,
                                               std::string* err);

// Returns the disk of the operating system: files as bytes, never translated.
Disk* Real_Disk();

// The disk the program uses; Real_Disk() unless a test put another in its place.
extern Disk* The_Disk;

// Puts a disk in The_Disk's place for one scope and the earlier one back when the scope ends.
class Disk_In_Place {
 public:
  explicit Disk_In_Place(Disk* disk) : saved_(The_Disk) { The_Disk = disk; }
  ~Disk_In_Place() { The_Disk = saved_; }
  Disk_In_Place(const Disk_In_Place&) = delete;
  Disk_In_Place& operator=(const Disk_In_Place&) = delete;

 private:
  Disk* saved_;
};
