// SPDX-License-Identifier: Apache-2.0
// Streaming decompression of NAME.zst with libzstd's ZSTD_decompressStream: the compressed bytes
// are read a buffer at a time from the file below and given out as the caller asks for them.
#include "platform/Zstd_Disk.h"

#include <zstd.h>

#include <utility>
#include <vector>

namespace {

constexpr char SUFFIX[] = ".zst";

class Zstd_Read_File : public Read_File {
 public:
  Zstd_Read_File(std::unique_ptr<Read_File> file, std::string name, long long size)
      : file_(std::move(file)), name_(std::move(name)), size_(size), in_(ZSTD_DStreamInSize()) {
    stream_ = ZSTD_createDStream();
  }
  ~Zstd_Read_File() override { ZSTD_freeDStream(stream_); }
  Zstd_Read_File(const Zstd_Read_File&) = delete;
  Zstd_Read_File& operator=(const Zstd_Read_File&) = delete;

  long long Read(char* buf, size_t n, std::string* err) override;
  // A stream is read in order only: a read at the place it has reached is a read, any other
  // fails. The compressed files are payment files, which are read in order.
  long long Read_At(long long offset, char* buf, size_t n, std::string* err) override {
    if (offset == at_) return Read(buf, n, err);
    *err = name_ + ": a compressed file is read in order only";
    return -1;
  }
  bool Check_Regular(std::string* err) override { return file_->Check_Regular(err); }
  // The compressed file's identity with the decompressed size.
  bool Identity(File_Identity* out, std::string* err) override {
    if (!file_->Identity(out, err)) return false;
    out->size = size_;
    return true;
  }

 private:
  // Refills the input buffer from the file below. Returns false on a read error.
  bool Refill(std::string* err);

  std::unique_ptr<Read_File> file_;
  std::string name_;
  long long size_;  // the decompressed bytes; -1 while unknown
  ZSTD_DStream* stream_ = nullptr;
  std::vector<char> in_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  bool ended_ = false;      // the file below has no more bytes
  size_t frame_left_ = 0;   // ZSTD_decompressStream's last hint: 0 once a frame is complete
  bool any_frame_ = false;  // at least one byte of a frame was read
  long long at_ = 0;        // decompressed bytes read so far
};

bool Zstd_Read_File::Refill(std::string* err) {
  long long got = file_->Read(in_.data(), in_.size(), err);
  if (got < 0) return false;
  if (got == 0) ended_ = true;
  input_ = {in_.data(), static_cast<size_t>(got), 0};
  if (got > 0) any_frame_ = true;
  return true;
}

long long Zstd_Read_File::Read(char* buf, size_t n, std::string* err) {
  if (stream_ == nullptr) {
    *err = name_ + ": cannot decompress: out of memory";
    return -1;
  }
  ZSTD_outBuffer output{buf, n, 0};
  while (output.pos == 0 && n > 0) {
    if (input_.pos == input_.size && !ended_ && !Refill(err)) {
      *err = name_ + ": " + *err;
      return -1;
    }
    // Called with no input left too: the stream may hold decompressed bytes not yet given out.
    const size_t consumed = input_.pos;
    size_t hint = ZSTD_decompressStream(stream_, &output, &input_);
    if (ZSTD_isError(hint) != 0U) {
      *err = name_ + ": not a valid zstd frame: " + ZSTD_getErrorName(hint);
      return -1;
    }
    // A call that took and gave nothing hints at a next frame's header, not at an open frame.
    if (input_.pos != consumed || output.pos != 0) frame_left_ = hint;
    if (ended_ && input_.pos == input_.size) break;
  }
  // At the end of the compressed bytes a frame still open means the file was cut short; so does
  // a compressed file without any frame.
  if (output.pos == 0 && n > 0 && (frame_left_ != 0 || !any_frame_)) {
    *err = name_ + ": the zstd frame is truncated";
    return -1;
  }
  at_ += static_cast<long long>(output.pos);
  return static_cast<long long>(output.pos);
}

// Returns the decompressed bytes of file, read to its end, or -1 with the reason in *err.
long long Decompressed_Size(Zstd_Read_File* file, std::string* err) {
  std::vector<char> buf(ZSTD_DStreamOutSize());
  long long size = 0;
  for (long long got; (got = file->Read(buf.data(), buf.size(), err)) != 0; size += got) {
    if (got < 0) return -1;
  }
  return size;
}

}  // namespace

std::unique_ptr<Read_File> Zstd_Disk::Open_Read(const std::string& path, std::string* err,
                                                bool* missing) {
  const std::string compressed = path + SUFFIX;
  std::unique_ptr<Read_File> file = base_->Open_Read(compressed, err, missing);
  if (file == nullptr) return *missing ? base_->Open_Read(path, err, missing) : nullptr;
  File_Identity id;
  if (!file->Identity(&id, err)) return nullptr;
  Zstd_Read_File counted(std::move(file), compressed, -1);
  const long long size = Decompressed_Size(&counted, err);
  if (size < 0) return nullptr;
  file = base_->Open_Read(compressed, err, missing);
  if (file == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> hold(sizes_lock_);
    sizes_[Key_Of(id)] = size;
  }
  return std::make_unique<Zstd_Read_File>(std::move(file), compressed, size);
}

bool Zstd_Disk::Path_Identity(const std::string& path, File_Identity* out, std::string* err) {
  if (!base_->Path_Identity(path + SUFFIX, out, err)) return base_->Path_Identity(path, out, err);
  std::lock_guard<std::mutex> hold(sizes_lock_);
  auto found = sizes_.find(Key_Of(*out));
  out->size = found == sizes_.end() ? -1 : found->second;
  return true;
}

std::unique_ptr<Write_File> Zstd_Disk::Open_Write(const std::string& path, Write_Mode mode,
                                                  std::string* err) {
  return base_->Open_Write(path, mode, err);
}

int Zstd_Disk::Put_Small_File(const char* path, const char* data, size_t n) noexcept {
  return base_->Put_Small_File(path, data, n);
}

int Zstd_Disk::Empty_File(const char* path) noexcept { return base_->Empty_File(path); }

int Zstd_Disk::Remove_File(const char* path) noexcept { return base_->Remove_File(path); }
