// SPDX-License-Identifier: Apache-2.0
// A whole-file writer over The_Disk: buffers the bytes, remembers the first error, and reports it
// on Finish, so a failed write or close (a full disk included) is never taken for success.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Disk.h"

class Output_File {
 public:
  explicit Output_File(size_t buffer_size = size_t{1} << 20);
  // Opens path for writing as mode says (Disk.h); it must be a regular file. Returns false, with
  // Error() set, on failure.
  bool Open(const std::string& path, Write_Mode mode = EMPTY_FIRST);
  // Starts the write-back of every further bytes written out (Write_File::Start_Write_Back), so
  // that the sync of a large file in Finish costs little.
  void Start_Write_Back_Every(size_t bytes) { write_back_every_ = bytes; }
  // Appends every byte written out from now on to *copy as well (for a signature of the file).
  void Keep_Copy(std::string* copy) { copy_ = copy; }
  // Appends n bytes. Errors are kept for Finish.
  void Put(const char* data, size_t n);
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  // Returns room for n bytes (at most the buffer's size) after the bytes put so far; Commit(k)
  // then appends the first k of them. Lets a caller format straight into the buffer.
  char* Room(size_t n) {
    if (n > buffer_.size() - used_) Flush();
    return buffer_.data() + used_;
  }
  void Commit(size_t n) { used_ += n; }
  // Returns the room left in the buffer: Room(n) for n up to it writes nothing out.
  size_t Room_Left() const { return buffer_.size() - used_; }
  // Writes n bytes at byte offset of the file, not through the buffer: for a file written in parts
  // at their places.
  // Several threads may call it at once, on ranges that do not overlap, but not with the other
  // calls. The writes go out one at a time, since the system locks a file for each write anyway:
  // a call that finds another writing leaves its bytes to that one and returns, so its thread
  // does not wait. The bytes must therefore stay as they are until every call made meanwhile has
  // returned (the calls of one Run_Tasks). Errors are kept for Finish: of several failed writes,
  // that at the lowest offset.
  void Put_At(long long offset, const char* data, size_t n);
  // Starts the write-back of the n bytes from offset on, put with Put_At (whose calls have
  // returned), when Start_Write_Back_Every was set.
  void Start_Write_Back_At(long long offset, size_t n) {
    if (file_ && write_back_every_ != 0) file_->Start_Write_Back_At(offset, n);
  }
  // Writes out the buffer, cuts a WRITE_OVER file to the bytes written, syncs to stable storage
  // when sync is true, takes the file's identity into *identity unless it is null, and closes the
  // file. Returns true when every write, the cut, the sync, the identity and the close succeeded.
  bool Finish(bool sync, File_Identity* identity = nullptr);
  // Returns "PATH: what failed: reason" for the first failure, what failed being "cannot be
  // created", "write failed", "cutting to length failed", "sync failed", "cannot be checked once
  // written" (its identity) or "close failed".
  const std::string& Error() const { return error_; }

 private:
  void Flush();
  void Write_Out(const char* data, size_t n);
  void Fail(const std::string& what, const std::string& reason);

  std::string path_;
  Write_Mode mode_ = EMPTY_FIRST;
  std::unique_ptr<Write_File> file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  size_t write_back_every_ = 0;  // 0: never started before Finish
  size_t since_write_back_ = 0;
  std::string* copy_ = nullptr;
  std::string error_;
  // Put_At's bytes left for the thread that is writing, and whether one is.
  struct Bytes_At {
    long long offset;
    const char* data;
    size_t n;
  };
  void Write_At_Now(const Bytes_At& bytes);
  std::mutex put_at_lock_;
  std::vector<Bytes_At> put_at_queue_;
  bool put_at_writing_ = false;
  long long failed_at_ = -1;  // the offset of the failed Put_At that set error_, or -1
};

// 128 bits, so that a sum or a difference of two 64-bit figures never wraps.
__extension__ typedef __int128 Wide_Int;

// Appends value to out in signed decimal.
void Put_Decimal(Output_File* out, Wide_Int value);

// Writes text as the whole content of path, synced when sync is true. Returns true on success;
// otherwise *error holds "PATH: reason".
bool Write_Whole_File(const std::string& path, const std::string& text, bool sync,
                      std::string* error);
