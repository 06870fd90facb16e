// SPDX-License-Identifier: Apache-2.0
// The operating system's disk: unbuffered, binary file I/O with the system's error reasons.
#include "platform/Disk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Open_No_Follow.h"

#ifdef _WIN32
#include <io.h>
#define FS_OPEN _open
#define FS_READ _read
#define FS_WRITE _write
#define FS_CLOSE _close
#define FS_SYNC _commit
#define FS_TRUNCATE _chsize_s
#define FS_STAT_T struct _stati64
#define FS_FSTAT _fstati64
#define FS_STAT _stati64
#define FS_BINARY _O_BINARY
#define FS_CLOEXEC _O_NOINHERIT
#define FS_NONBLOCK 0
#else
#include <unistd.h>
#define FS_OPEN open
#define FS_READ read
#define FS_WRITE write
#define FS_CLOSE close
#define FS_SYNC fsync
#define FS_TRUNCATE ftruncate
#define FS_STAT_T struct stat
#define FS_FSTAT fstat
#define FS_STAT stat
#define FS_BINARY 0
#define FS_CLOEXEC O_CLOEXEC
#define FS_NONBLOCK O_NONBLOCK
#endif

namespace {

// Largest single read or write request; keeps the count within every platform's int.
constexpr size_t IO_CHUNK = size_t{1} << 30;

std::string Reason() { return std::strerror(errno); }

constexpr char NOT_REGULAR[] = "not a regular file";

// Checks that fd is a regular file and, where opens are made non-blocking, makes its reads and
// writes blocking again. Returns false with the reason in *err otherwise.
bool Check_Regular_Fd(int fd, std::string* err) {
  FS_STAT_T st;
  if (FS_FSTAT(fd, &st) != 0) {
    *err = Reason();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = NOT_REGULAR;
    return false;
  }
#ifndef _WIN32
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *err = Reason();
    return false;
  }
#endif
  return true;
}

// The identity a stat gives. Windows keeps no inode number and whole seconds only: there a file
// is told by its size and times alone.
File_Identity Identity_Of(const FS_STAT_T& st) {
  File_Identity id;
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  id.size = static_cast<long long>(st.st_size);
#ifdef _WIN32
  id.mtime_ns = static_cast<long long>(st.st_mtime) * 1000000000;
  id.ctime_ns = static_cast<long long>(st.st_ctime) * 1000000000;
#else
  id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
  return id;
}

class Posix_Read_File : public Read_File {
 public:
  explicit Posix_Read_File(int fd) : fd_(fd) {}
  ~Posix_Read_File() override { FS_CLOSE(fd_); }
  long long Read(char* buf, size_t n, std::string* err) override {
    if (n > IO_CHUNK) n = IO_CHUNK;
    for (;;) {
      auto got = FS_READ(fd_, buf, static_cast<unsigned>(n));
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      *err = Reason();
      return -1;
    }
  }
  bool Check_Regular(std::string* err) override { return Check_Regular_Fd(fd_, err); }
  bool Identity(File_Identity* out, std::string* err) override {
    FS_STAT_T st;
    if (FS_FSTAT(fd_, &st) != 0) {
      *err = Reason();
      return false;
    }
    *out = Identity_Of(st);
    return true;
  }

 private:
  int fd_;
};

class Posix_Write_File : public Write_File {
 public:
  Posix_Write_File(int fd, Write_Mode mode) : fd_(fd), mode_(mode) {}
  ~Posix_Write_File() override {
    if (fd_ < 0) return;
    std::string ignored;
    if (mode_ == WRITE_OVER) Cut_To_Written(fd_, &ignored);
    FS_CLOSE(fd_);
  }
  bool Write(const char* data, size_t n, std::string* err) override {
    while (n > 0) {
      size_t chunk = n < IO_CHUNK ? n : IO_CHUNK;
      auto put = FS_WRITE(fd_, data, static_cast<unsigned>(chunk));
      if (put < 0) {
        if (errno == EINTR) continue;
        *err = Reason();
        return false;
      }
      data += put;
      n -= static_cast<size_t>(put);
      written_ += put;
    }
    return true;
  }
  bool Check_Regular(std::string* err) override { return Check_Regular_Fd(fd_, err); }
  bool Cut(std::string* err) override { return mode_ != WRITE_OVER || Cut_To_Written(fd_, err); }
  bool Sync(std::string* err) override {
    if (FS_SYNC(fd_) == 0) return true;
    *err = Reason();
    return false;
  }
  void Start_Write_Back() override {
#ifdef __linux__
    if (written_ > started_)
      sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
#endif
    started_ = written_;
  }
  bool Close(std::string* err) override {
    int fd = fd_;
    fd_ = -1;
    bool cut = mode_ != WRITE_OVER || Cut_To_Written(fd, err);
    if (FS_CLOSE(fd) == 0) return cut;
    if (cut) *err = Reason();
    return false;
  }

 private:
  // Cuts a regular file to the bytes written; other files (a device, a pipe) have no length to
  // cut. Returns false with the reason in *err when that fails.
  bool Cut_To_Written(int fd, std::string* err) const {
    FS_STAT_T st;
    if (FS_FSTAT(fd, &st) != 0) {
      *err = Reason();
      return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == written_) return true;
    if (FS_TRUNCATE(fd, written_) == 0) return true;
    *err = Reason();
    return false;
  }

  int fd_;
  Write_Mode mode_;
  long long written_ = 0;
  long long started_ = 0;  // bytes whose write-back has been started
};

class Posix_Disk : public Disk {
 public:
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    int fd = FS_OPEN(path.c_str(), O_RDONLY | FS_BINARY | FS_CLOEXEC | FS_NONBLOCK);
    *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) {
      *err = Reason();
      return nullptr;
    }
    return std::make_unique<Posix_Read_File>(fd);
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    int fd = Open_Write_No_Follow(path.c_str(), true, mode == EMPTY_FIRST);
    if (fd < 0) {
      // A non-blocking open for writing of a FIFO or device with no reader fails with ENXIO.
      *err = errno == ENXIO ? NOT_REGULAR : errno == ELOOP ? LINK_REFUSED : Reason();
      return nullptr;
    }
    return std::make_unique<Posix_Write_File>(fd, mode);
  }
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override {
    FS_STAT_T st;
    if (FS_STAT(path.c_str(), &st) != 0) {
      *err = Reason();
      return false;
    }
    *out = Identity_Of(st);
    return true;
  }
};

}  // namespace

std::unique_ptr<Read_File> Open_Regular_Read(const std::string& path, std::string* err,
                                             bool* missing) {
  auto file = The_Disk->Open_Read(path, err, missing);
  if (file && !file->Check_Regular(err)) file.reset();
  return file;
}

std::unique_ptr<Write_File> Open_Regular_Write(const std::string& path, Write_Mode mode,
                                               std::string* err) {
  auto file = The_Disk->Open_Write(path, mode, err);
  if (file && !file->Check_Regular(err)) file.reset();
  return file;
}

Disk* Real_Disk() {
  static Posix_Disk disk;
  return &disk;
}

Disk* The_Disk = Real_Disk();
