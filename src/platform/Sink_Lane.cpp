// SPDX-License-Identifier: Apache-2.0
// The sink lanes and their chunk pool.
#include "platform/Sink_Lane.h"

#include <cstring>

char* Chunk_Pool::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_.empty() && static_cast<int>(all_.size()) < most_) {
    all_.emplace_back(new char[bytes_]);  // not zeroed: the copies fill what they use
    return all_.back().get();
  }
  freed_.wait(lock, [this] { return !free_.empty(); });
  char* chunk = free_.back();
  free_.pop_back();
  return chunk;
}

void Chunk_Pool::Give(char* chunk) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(chunk);
  }
  freed_.notify_one();
}

Sink_Lane::~Sink_Lane() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    failed_ = true;  // drop what is queued
  }
  queued_.notify_one();
  thread_.Join();
  for (const Chunk& chunk : queue_) pool_->Give(chunk.data);
}

void Sink_Lane::Start(std::span<Byte_Sink* const> sinks) {
  sinks_.assign(sinks.begin(), sinks.end());
  thread_.Start(Run, this);
}

void Sink_Lane::Take(const char* data, size_t n) {
  while (n > 0) {
    size_t part = n < pool_->Chunk_Bytes() ? n : pool_->Chunk_Bytes();
    char* chunk = pool_->Take();
    std::memcpy(chunk, data, part);
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({chunk, part});
    } catch (...) {  // no memory for the queue: the chunk goes back, the failure up
      pool_->Give(chunk);
      throw;
    }
    queued_.notify_one();
    data += part;
    n -= part;
  }
}

void Sink_Lane::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  queued_.notify_one();
  thread_.Join();
  if (failure_) std::rethrow_exception(failure_);
}

void Sink_Lane::Run(void* self) noexcept { static_cast<Sink_Lane*>(self)->Take_Chunks(); }

// Hands the queued chunks to the sinks in order until the lane ends and its queue is empty. After
// a failure the chunks are only given back.
void Sink_Lane::Take_Chunks() {
  for (;;) {
    Chunk chunk{};
    bool skip = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return ended_ || !queue_.empty(); });
      if (queue_.empty()) return;
      chunk = queue_.front();
      queue_.pop_front();
      skip = failed_;
    }
    if (!skip) {
      try {
        for (Byte_Sink* sink : sinks_) sink->Take(chunk.data, chunk.size);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        failed_ = true;
      }
    }
    pool_->Give(chunk.data);
  }
}
