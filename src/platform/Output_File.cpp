// SPDX-License-Identifier: Apache-2.0
// Buffered whole-file writing with error capture.
#include "platform/Output_File.h"

#include <cstring>

// Gathers bytes in memory and passes them on to an open file. Put fills buffer_, which Flush
// empties through Write_Out, while Put_At goes round the buffer through a queue that one calling
// thread drains. Both paths report into error_ instead of returning a result, so only Finish,
// which must come last, tells whether the file is complete.
Output_File::Output_File(size_t buffer_size) : buffer_(buffer_size) {}

bool Output_File::Open(const std::string& path, Write_Mode mode) {
  path_ = path;
  mode_ = mode;
  std::string err;
  file_ = Open_Regular_Write(path, mode, &err);
  if (!file_) Fail("cannot be created", err);
  return file_ != nullptr;
}

void Output_File::Fail(const std::string& what, const std::string& reason) {
  // Later failures are dropped, since they often only follow from the first.
  if (error_.empty()) error_ = path_ + ": " + what + ": " + reason;
}

void Output_File::Write_Out(const char* data, size_t n) {
  std::string err;
  // After an error the bytes are discarded, yet Flush still resets used_, so callers can go on
  // putting.
  if (!file_ || !error_.empty()) return;
  if (!file_->Write(data, n, &err)) {
    Fail("write failed", err);
    return;
  }
  if (copy_ != nullptr) copy_->append(data, n);
  since_write_back_ += n;
  if (write_back_every_ != 0 && since_write_back_ >= write_back_every_) {
    file_->Start_Write_Back();
    since_write_back_ = 0;
  }
}

void Output_File::Flush() {
  if (used_ == 0) return;
  Write_Out(buffer_.data(), used_);
  used_ = 0;
}

void Output_File::Put(const char* data, size_t n) {
  // With a 10-byte buffer holding 8, 2 more bytes just fit; 3 force a flush and are then buffered;
  // 10 are flushed for and written directly.
  if (n > buffer_.size() - used_) {
    Flush();
    if (n >= buffer_.size()) {
      Write_Out(data, n);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data, n);
  used_ += n;
}

void Output_File::Put_At(long long offset, const char* data, size_t n) {
  if (!file_) return;
  {
    std::lock_guard<std::mutex> hold(put_at_lock_);
    put_at_queue_.push_back({offset, data, n});
    if (put_at_writing_) return;
    put_at_writing_ = true;
  }
  // This thread writes until nothing is left, then hands the writing on: under the lock, so
  // that bytes left meanwhile find either this writer or none.
  std::vector<Bytes_At> taken;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(put_at_lock_);
      taken.clear();
      // Swapping empties the queue, so other threads can add to it while this batch is written
      // outside the lock.
      taken.swap(put_at_queue_);
      if (taken.empty()) {
        put_at_writing_ = false;
        return;
      }
    }
    for (const Bytes_At& bytes : taken) Write_At_Now(bytes);
  }
}

// Only one thread at a time writes, and each hands on through the lock: error_ needs no more.
void Output_File::Write_At_Now(const Bytes_At& bytes) {
  std::string err;
  if (file_->Write_At(bytes.offset, bytes.data, bytes.n, &err)) return;
  // Failures at 4096, then 1024, then 2048 leave the one at 1024. An error from elsewhere has
  // failed_at_ -1 and stays.
  if (error_.empty() || (failed_at_ >= 0 && bytes.offset < failed_at_)) {
    error_ = path_ + ": write failed: " + err;
    failed_at_ = bytes.offset;
  }
}

bool Output_File::Finish(bool sync, File_Identity* identity) {
  Flush();
  if (!file_) return false;
  std::string err;
  if (mode_ == WRITE_OVER && error_.empty() && !file_->Cut(&err)) {
    Fail("cutting to length failed", err);
  }
  if (sync && error_.empty() && !file_->Sync(&err)) Fail("sync failed", err);
  if (identity != nullptr && error_.empty() && !file_->Identity(identity, &err)) {
    Fail("cannot be checked once written", err);
  }
  // Closes even after an error, which Fail then keeps.
  if (!file_->Close(&err)) Fail("close failed", err);
  file_.reset();
  return error_.empty();
}

bool Write_Whole_File(const std::string& path, const std::string& text, bool sync,
                      std::string* error) {
  // One byte more than the text keeps the buffer from being empty and lets Finish write everything
  // at once.
  Output_File out(text.size() + 1);
  if (out.Open(path)) out.Put(text);
  bool ok = out.Finish(sync);
  if (!ok) *error = out.Error();
  return ok;
}

void Put_Decimal(Output_File* out, Wide_Int value) {
  __extension__ typedef unsigned __int128 Wide_Unsigned;
  // The longest value, -2^127, takes 39 digits and a sign.
  char digits[40];
  char* p = digits + sizeof digits;
  // Work on the magnitude as unsigned so the most negative value has one too.
  auto magnitude = static_cast<Wide_Unsigned>(value);
  if (value < 0) magnitude = 0 - magnitude;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  out->Put(p, static_cast<size_t>(digits + sizeof digits - p));
}
