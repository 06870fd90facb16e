// SPDX-License-Identifier: Apache-2.0
// Feeds a file's bytes to its sinks on a thread of its own, from copies in a shared pool of
// chunks: the sinks of one file (a digest, a compressor), which take its bytes in order on one
// thread, keep pace while the files after it load, instead of holding up each window's parsing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/Byte_Sink.h"
#include "platform/Worker_Thread.h"

// Chunks of copied bytes for the lanes: at most `most` of `bytes` bytes each, allocated as they
// are first needed and freed with the pool. Take waits while every chunk is in use, so that lanes
// that fall behind hold up the loading instead of taking ever more memory.
class Chunk_Pool {
 public:
  // Throws std::bad_alloc. Giving a chunk back then allocates nothing, so that a lane can always
  // give back what it took, whatever memory is left.
  Chunk_Pool(size_t bytes, int most) : bytes_(bytes), most_(most) {
    all_.reserve(static_cast<size_t>(most));
    free_.reserve(static_cast<size_t>(most));
  }
  size_t Chunk_Bytes() const { return bytes_; }
  // Returns a free chunk, waiting for one when all are in use. Throws std::bad_alloc.
  char* Take();
  void Give(char* chunk);

 private:
  size_t bytes_;
  int most_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<char[]>> all_;
  std::vector<char*> free_;
};

// Also a sink itself: Take feeds the lane, so that a loader hands it bytes as it would a sink.
class Sink_Lane : public Byte_Sink {
 public:
  explicit Sink_Lane(Chunk_Pool* pool) : pool_(pool) {}
  // Stops the thread, dropping what was not taken yet, and joins it.
  ~Sink_Lane() override;
  Sink_Lane(const Sink_Lane&) = delete;
  Sink_Lane& operator=(const Sink_Lane&) = delete;

  // Starts the lane's thread, which hands each chunk fed to every sink in turn. Throws
  // std::system_error when the thread cannot be started.
  void Start(std::span<Byte_Sink* const> sinks);
  // Copies n bytes, the next of the file, into chunks of the pool for the sinks. Called by one
  // thread at a time, in file order. Throws std::bad_alloc.
  void Take(const char* data, size_t n) override;
  // Waits until the sinks have taken every byte fed and ends the thread. Rethrows what a sink
  // threw, after which the lane took no more bytes.
  void Finish();

 private:
  struct Chunk {
    char* data;
    size_t size;
  };
  static void Run(void* self) noexcept;
  void Take_Chunks();

  Chunk_Pool* pool_;
  std::vector<Byte_Sink*> sinks_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Chunk> queue_;
  bool ended_ = false;  // no more chunks will come
  bool failed_ = false;
  std::exception_ptr failure_;
  Worker_Thread thread_;
};
