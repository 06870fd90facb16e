// SPDX-License-Identifier: Apache-2.0
// A disk for fault tests: passes every call through to the real disk, logs it, and makes one
// chosen call fail with a chosen system error, so each I/O error path of the batch can be reached.
#pragma once

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Disk.h"

// The kinds of disk call, each counted as one call. OP_STAT is the regular-file check that follows
// every successful open, for reading or for writing; OP_CUT the cut of a written-over file.
// OP_READ_SMALL, OP_PUT_NEW and OP_REPLACE are the whole-file calls of a file replaced by a rename
// (Read_Small_File, Put_New_File, Replace_File). The archive's directory calls: OP_SYNC also for a
// directory's sync, OP_MODE a change of mode, OP_RENAME a directory's rename (logged with the
// path it had).
enum Disk_Op {
  OP_OPEN_READ,
  OP_READ,
  OP_OPEN_WRITE,
  OP_WRITE,
  OP_SYNC,
  OP_CLOSE,
  OP_STAT,
  OP_CUT,
  OP_READ_SMALL,
  OP_PUT_NEW,
  OP_REPLACE,
  OP_MODE,
  OP_RENAME
};

// Returns the op's name: "open for read", "read", "open for write", "write", "sync", "close",
// "stat", "cut", "read small", "put new", "replace", "mode" or "rename".
const char* Op_Name(Disk_Op op);

// One call as the disk saw it.
struct Disk_Call {
  Disk_Op op;
  std::string path;
  bool failed;
};

// Returns the 1-based number of the first call of op on path in calls from index from on, or 0.
long Call_Number(const std::vector<Disk_Call>& calls, Disk_Op op, const std::string& path,
                 size_t from = 0);

class Faulty_Disk : public Disk {
 public:
  // Fails call number fail_at (1-based; 0 fails none) with the reason of errno value error. A
  // failed open for read with ENOENT says the file is missing.
  explicit Faulty_Disk(long fail_at = 0, int error = EIO);
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override;
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override;
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override;
  int Read_Small_File(const char* path, char* data, size_t capacity, size_t* n) noexcept override;
  int Put_New_File(const char* path, const char* data, size_t n) noexcept override;
  // Counted under to's name.
  int Replace_File(const char* from, const char* to) noexcept override;

  int Set_Mode(const char* path, unsigned mode) noexcept override;
  int Rename_Directory(const char* from, const char* to) noexcept override;
  int Sync_Directory(const char* path) noexcept override;

  // Returns every call made so far by the thread that made the disk, in order.
  const std::vector<Disk_Call>& Calls() const { return calls_; }
  // Calls from other threads (the worker pool's) are counted apart, so that the main thread's
  // calls keep their numbers, and never fail. Returns them, in order; only once those threads
  // have been joined.
  const std::vector<Disk_Call>& Side_Calls() const { return side_calls_; }
  // Returns the system's reason text for the injected error.
  std::string Reason() const;

  // Counts one call of op on path. Returns true when this call is the one to fail, with the
  // reason in *err. Used by the files this disk opens.
  bool Next_Fails(Disk_Op op, const std::string& path, std::string* err);

 private:
  // Counts a whole-file call as Next_Fails does. Returns the error to give, or 0 to pass it on.
  int Whole_File_Fails(Disk_Op op, const char* path) noexcept;

  long fail_at_;
  int error_;
  std::vector<Disk_Call> calls_;
  std::thread::id owner_ = std::this_thread::get_id();
  std::mutex side_mutex_;
  std::vector<Disk_Call> side_calls_;
};
