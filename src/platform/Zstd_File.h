// SPDX-License-Identifier: Apache-2.0
// A file written as one zstd frame of the bytes handed to it, compressed as they come: Take copies
// them into a queue and returns, and a thread of the file's own feeds them to zstd's streaming
// compressor (on zstd's worker threads), so that reading never waits on the compression unless it
// has fallen far behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Byte_Sink.h"
#include "platform/Output_File.h"
#include "platform/Worker_Thread.h"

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
  // Queues the next n bytes for compression; waits while QUEUE_LIMIT bytes are queued. Throws
  // Run_Failure naming the file when the compression has failed, std::bad_alloc.
  void Take(const char* data, size_t n) override;
  // Says that no more bytes come, so that the thread ends the frame once it has compressed the
  // queue, without waiting for Finish.
  void End_Input() noexcept;
  // Ends the frame once every queued byte is compressed, writes it out, syncs and closes the file.
  // Throws Run_Failure naming the file and what failed (zstd, a write, the sync or the close).
  void Finish();
  // Closes the file without ending the frame, dropping any error (for a run that has failed).
  void Abandon() noexcept;

 private:
  struct Stream;  // zstd's context
  static void Run(void* self) noexcept;
  void Compress_Queue();
  void Stop() noexcept;
  void Start_Stream();
  void Drain(int directive, const char* data, size_t n);

  std::string path_;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<Output_File> out_;
  // What Take hands the thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> queue_;
  size_t queued_ = 0;      // bytes in queue_
  bool ending_ = false;    // no more bytes come: end the frame
  bool dropping_ = false;  // the file is abandoned: compress nothing more
  std::exception_ptr failure_;
  Worker_Thread thread_;
  bool running_ = false;
};

// Frees the compression contexts the ended files left for the next ones (zstd's threads and
// buffers), once no file is being compressed.
void Free_Idle_Compressors() noexcept;
