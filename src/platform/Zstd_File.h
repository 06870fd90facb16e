// SPDX-License-Identifier: Apache-2.0
// A file written as one zstd frame of the bytes handed to it, compressed as they come (streaming,
// on zstd's own worker threads), so that a file's bytes can be kept compressed while they are read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Byte_Sink.h"
#include "platform/Output_File.h"

// Whether this build has zstd (the Windows build has not: there Open always fails).
#ifdef _WIN32
constexpr bool ZSTD_AVAILABLE = false;
#else
constexpr bool ZSTD_AVAILABLE = true;
#endif

class Zstd_File : public Byte_Sink {
 public:
  Zstd_File();
  ~Zstd_File() override;
  Zstd_File(const Zstd_File&) = delete;
  Zstd_File& operator=(const Zstd_File&) = delete;

  // Creates path through The_Disk, compressing at `level` on `workers` threads of zstd's (at least
  // one: the frame is then the same bytes whatever the count). Throws Run_Failure naming path and
  // the reason when it cannot be created or zstd cannot start; std::bad_alloc.
  void Open(const std::string& path, int level, int workers);
  // Compresses the next n bytes. Throws Run_Failure naming the file on a zstd or write error.
  void Take(const char* data, size_t n) override;
  // Ends the frame, writes it out, syncs and closes the file. Throws Run_Failure as Take does, or
  // naming the failed sync or close.
  void Finish();
  // Closes the file without ending the frame, dropping any error (for a run that has failed).
  void Abandon() noexcept;

 private:
  struct Stream;  // zstd's context
  void Drain(int directive, const char* data, size_t n);

  std::string path_;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<Output_File> out_;
};
