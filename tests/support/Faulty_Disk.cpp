// SPDX-License-Identifier: Apache-2.0
// The fault-injecting disk.
#include "support/Faulty_Disk.h"

#include <cstring>
#include <utility>

namespace {

// Puts a counting layer between the code under test and the real disk. Faulty_Disk opens the real
// file and wraps it, so later calls on the handle come back to the same disk's Next_Fails, which
// numbers them in one sequence with the opens and whole-file calls. A call chosen to fail returns
// before the real operation, except a close, which is still carried out. The wrappers keep a plain
// pointer to the disk, so the disk must outlive the files it opened.
class Faulty_Read_File : public Read_File {
 public:
  Faulty_Read_File(Faulty_Disk* disk, std::string path, std::unique_ptr<Read_File> real)
      : disk_(disk), path_(std::move(path)), real_(std::move(real)) {}
  long long Read(char* buf, size_t n, std::string* err) override {
    if (disk_->Next_Fails(OP_READ, path_, err)) return -1;
    return real_->Read(buf, n, err);
  }
  // Logged as OP_READ just like Read, so sequential and positional reads of a path share one run
  // of numbers.
  long long Read_At(long long offset, char* buf, size_t n, std::string* err) override {
    if (disk_->Next_Fails(OP_READ, path_, err)) return -1;
    return real_->Read_At(offset, buf, n, err);
  }
  bool Check_Regular(std::string* err) override {
    if (disk_->Next_Fails(OP_STAT, path_, err)) return false;
    return real_->Check_Regular(err);
  }
  // Shares OP_STAT with Check_Regular and Path_Identity, so the first OP_STAT on a path may come
  // from any of the three.
  bool Identity(File_Identity* out, std::string* err) override {
    if (disk_->Next_Fails(OP_STAT, path_, err)) return false;
    return real_->Identity(out, err);
  }

 private:
  Faulty_Disk* disk_;
  std::string path_;
  std::unique_ptr<Read_File> real_;
};

class Faulty_Write_File : public Write_File {
 public:
  Faulty_Write_File(Faulty_Disk* disk, std::string path, std::unique_ptr<Write_File> real)
      : disk_(disk), path_(std::move(path)), real_(std::move(real)) {}
  bool Write(const char* data, size_t n, std::string* err) override {
    if (disk_->Next_Fails(OP_WRITE, path_, err)) return false;
    return real_->Write(data, n, err);
  }
  bool Write_At(long long offset, const char* data, size_t n, std::string* err) override {
    if (disk_->Next_Fails(OP_WRITE, path_, err)) return false;
    return real_->Write_At(offset, data, n, err);
  }
  bool Check_Regular(std::string* err) override {
    if (disk_->Next_Fails(OP_STAT, path_, err)) return false;
    return real_->Check_Regular(err);
  }
  bool Identity(File_Identity* out, std::string* err) override {
    if (disk_->Next_Fails(OP_STAT, path_, err)) return false;
    return real_->Identity(out, err);
  }
  // Not counted and never failed: there is no result or err through which a fault could reach the
  // caller.
  void Start_Write_Back() override { real_->Start_Write_Back(); }
  void Start_Write_Back_At(long long offset, size_t n) override {
    real_->Start_Write_Back_At(offset, n);
  }
  bool Cut(std::string* err) override {
    if (disk_->Next_Fails(OP_CUT, path_, err)) return false;
    return real_->Cut(err);
  }
  bool Sync(std::string* err) override {
    if (disk_->Next_Fails(OP_SYNC, path_, err)) return false;
    return real_->Sync(err);
  }
  // A failed close still closes the file, as the system's close does.
  bool Close(std::string* err) override {
    // The injected reason is kept apart because the real close below is also given err; copying it
    // in afterwards makes it the one the caller sees.
    std::string fault;
    bool fails = disk_->Next_Fails(OP_CLOSE, path_, &fault);
    bool closed = real_->Close(err);
    if (fails) *err = fault;
    return closed && !fails;
  }

 private:
  Faulty_Disk* disk_;
  std::string path_;
  // Owned here. Destroying the wrapper without Close destroys the real file too, but logs no
  // OP_CLOSE.
  std::unique_ptr<Write_File> real_;
};

}  // namespace

const char* Op_Name(Disk_Op op) {
  switch (op) {
    case OP_OPEN_READ:
      return "open for read";
    case OP_READ:
      return "read";
    case OP_OPEN_WRITE:
      return "open for write";
    case OP_WRITE:
      return "write";
    case OP_SYNC:
      return "sync";
    case OP_CLOSE:
      return "close";
    case OP_STAT:
      return "stat";
    case OP_CUT:
      return "cut";
    case OP_READ_SMALL:
      return "read small";
    case OP_PUT_NEW:
      return "put new";
    case OP_REPLACE:
      return "replace";
    case OP_MODE:
      return "mode";
    case OP_RENAME:
      return "rename";
  }
  // Reached only by a value outside the enumerators. Leaving out a default lets a compiler's
  // switch warning point at a new enumerator that has no name yet.
  return "?";
}

long Call_Number(const std::vector<Disk_Call>& calls, Disk_Op op, const std::string& path,
                 size_t from) {
  // from is a 0-based index while the result is 1-based, so passing a result back as from resumes
  // just after that match. With open, stat and read of one path logged, the read is at index 2 and
  // gives 3, the fail_at that hits it in an identical run.
  for (size_t i = from; i < calls.size(); ++i) {
    if (calls[i].op == op && calls[i].path == path) return static_cast<long>(i) + 1;
  }
  // As a fail_at, 0 fails nothing, so a caller must check for it or its test runs without a fault.
  return 0;
}

// owner_ is set by its member initializer, so the disk has to be made on the thread whose calls
// are to be numbered.
Faulty_Disk::Faulty_Disk(long fail_at, int error) : fail_at_(fail_at), error_(error) {}

std::string Faulty_Disk::Reason() const { return std::strerror(error_); }

bool Faulty_Disk::Next_Fails(Disk_Op op, const std::string& path, std::string* err) {
  // Tested before calls_ is touched: only the owner thread uses calls_ here, which is why it needs
  // no lock, while several other threads may append to side_calls_ at once.
  if (std::this_thread::get_id() != owner_) {
    std::lock_guard<std::mutex> lock(side_mutex_);
    side_calls_.push_back({op, path, false});
    return false;
  }
  // The size before the append is one less than this call's number: with fail_at_ 3 and two calls
  // logged, 2 + 1 matches. The log only grows, so the match happens once.
  bool fails = static_cast<long>(calls_.size()) + 1 == fail_at_;
  calls_.push_back({op, path, fails});
  if (fails) *err = Reason();
  return fails;
}

std::unique_ptr<Read_File> Faulty_Disk::Open_Read(const std::string& path, std::string* err,
                                                  bool* missing) {
  // The real open is skipped on a fault, so *missing must be set here as well: true for ENOENT,
  // false for EIO.
  if (Next_Fails(OP_OPEN_READ, path, err)) {
    *missing = error_ == ENOENT;
    return nullptr;
  }
  auto real = Real_Disk()->Open_Read(path, err, missing);
  // A failure of the real disk stays logged with failed false; that field marks injected failures
  // only.
  if (!real) return nullptr;
  return std::make_unique<Faulty_Read_File>(this, path, std::move(real));
}

bool Faulty_Disk::Path_Identity(const std::string& path, File_Identity* out, std::string* err) {
  if (Next_Fails(OP_STAT, path, err)) return false;
  return Real_Disk()->Path_Identity(path, out, err);
}

std::unique_ptr<Write_File> Faulty_Disk::Open_Write(const std::string& path, Write_Mode mode,
                                                    std::string* err) {
  if (Next_Fails(OP_OPEN_WRITE, path, err)) return nullptr;
  auto real = Real_Disk()->Open_Write(path, mode, err);
  if (!real) return nullptr;
  return std::make_unique<Faulty_Write_File>(this, path, std::move(real));
}

int Faulty_Disk::Whole_File_Fails(Disk_Op op, const char* path) noexcept {
  // Building the strings and growing the log can throw, and an exception leaving a noexcept
  // function would end the test process.
  try {
    std::string err;
    // The reason text is dropped, as these calls report an errno value. error_ must not be 0,
    // since 0 means pass the call on.
    return Next_Fails(op, path, &err) ? error_ : 0;
  } catch (...) {
    return ENOMEM;
  }
}

// The count is cleared first, so an injected failure leaves the caller with zero bytes rather than
// an old value.
int Faulty_Disk::Read_Small_File(const char* path, char* data, size_t capacity,
                                 size_t* n) noexcept {
  *n = 0;
  int error = Whole_File_Fails(OP_READ_SMALL, path);
  return error != 0 ? error : Real_Disk()->Read_Small_File(path, data, capacity, n);
}

int Faulty_Disk::Put_New_File(const char* path, const char* data, size_t n) noexcept {
  int error = Whole_File_Fails(OP_PUT_NEW, path);
  return error != 0 ? error : Real_Disk()->Put_New_File(path, data, n);
}

int Faulty_Disk::Replace_File(const char* from, const char* to) noexcept {
  int error = Whole_File_Fails(OP_REPLACE, to);
  return error != 0 ? error : Real_Disk()->Replace_File(from, to);
}

int Faulty_Disk::Set_Mode(const char* path, unsigned mode) noexcept {
  int error = Whole_File_Fails(OP_MODE, path);
  return error != 0 ? error : Real_Disk()->Set_Mode(path, mode);
}

// Logged under the old path, whereas Replace_File logs the new one; a Call_Number search has to
// use the matching name.
int Faulty_Disk::Rename_Directory(const char* from, const char* to) noexcept {
  int error = Whole_File_Fails(OP_RENAME, from);
  return error != 0 ? error : Real_Disk()->Rename_Directory(from, to);
}

// Shares OP_SYNC with the sync of an open file, so only the path tells the two apart in the log.
int Faulty_Disk::Sync_Directory(const char* path) noexcept {
  int error = Whole_File_Fails(OP_SYNC, path);
  return error != 0 ? error : Real_Disk()->Sync_Directory(path);
}
