// SPDX-License-Identifier: Apache-2.0
// The zstd streaming compressor behind Zstd_File (libzstd's ZSTD_compressStream2).
#include "platform/Zstd_File.h"

#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"

#ifndef _WIN32
#include <zstd.h>
#endif

namespace {

constexpr size_t OUT_CHUNK = size_t{1} << 18;  // compressed bytes handed to the file at a time
// Bytes Take may queue before it waits: a few of the loader's windows.
constexpr size_t QUEUE_LIMIT = size_t{16} << 20;
constexpr size_t WRITE_BACK_BYTES = size_t{8} << 20;
// The bytes one of zstd's threads compresses at a time: small jobs keep its buffers small (it holds
// a few a thread), which costs nothing in size at the fast level.
constexpr int JOB_BYTES = 1 << 20;
// Payment lines repeat short fields of the lines just before them (times, fees, ids): at the fast
// level a small match table of matches from 5 bytes keeps 30 % of a payment file's bytes where
// zstd's own table for the level keeps 34 %, in less time (bench/RESULTS.md).
constexpr int HASH_LOG = 9;
constexpr int MIN_MATCH = 5;

#ifndef _WIN32
// Chunks compressed by any file, kept for the next Take of any file: the files load one after
// another, so a few chunks serve them all.
std::mutex spare_mutex;
std::vector<std::vector<char>> spare_chunks;

std::vector<char> Spare_Chunk() {
  std::lock_guard<std::mutex> lock(spare_mutex);
  if (spare_chunks.empty()) return {};
  std::vector<char> chunk = std::move(spare_chunks.back());
  spare_chunks.pop_back();
  return chunk;
}

void Keep_Spare(std::vector<char> chunk) {
  chunk.clear();
  std::lock_guard<std::mutex> lock(spare_mutex);
  spare_chunks.push_back(std::move(chunk));
}
#endif

}  // namespace

#ifdef _WIN32

struct Zstd_File::Stream {};

Zstd_File::Zstd_File() = default;
Zstd_File::~Zstd_File() = default;

void Zstd_File::Open(const std::string& path, int, int) {
  Fail_Run(path + ": cannot be written: this build has no zstd");
}
void Zstd_File::Take(const char*, size_t) {}
void Zstd_File::End_Input() noexcept {}
void Zstd_File::Finish() {}
void Zstd_File::Abandon() noexcept {}
void Zstd_File::Run(void*) noexcept {}
void Zstd_File::Compress_Queue() {}
void Zstd_File::Stop() noexcept {}
void Zstd_File::Drain(int, const char*, size_t) {}
void Zstd_File::Start_Stream() {}
void Free_Idle_Compressors() noexcept {}

#else

namespace {

// Contexts whose frame is done, kept for the next file: a context keeps zstd's threads and their
// buffers, which a fresh one would allocate and fault in again.
std::mutex idle_mutex;
std::vector<ZSTD_CCtx*> idle_contexts;

// Returns an idle context, or a new one; null when memory is short.
ZSTD_CCtx* Take_Context() {
  {
    std::lock_guard<std::mutex> lock(idle_mutex);
    if (!idle_contexts.empty()) {
      ZSTD_CCtx* cctx = idle_contexts.back();
      idle_contexts.pop_back();
      return cctx;
    }
  }
  return ZSTD_createCCtx();
}

}  // namespace

struct Zstd_File::Stream {
  ZSTD_CCtx* cctx = nullptr;  // taken at the first compression, on the file's thread
  int level = 0, workers = 1;
  std::vector<char> out;
  ~Stream() {
    if (cctx == nullptr) return;
    (void)ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);  // an unfinished frame too
    try {
      std::lock_guard<std::mutex> lock(idle_mutex);
      idle_contexts.push_back(cctx);
    } catch (...) {
      ZSTD_freeCCtx(cctx);
    }
  }
};

void Free_Idle_Compressors() noexcept {
  std::lock_guard<std::mutex> lock(idle_mutex);
  for (ZSTD_CCtx* cctx : idle_contexts) ZSTD_freeCCtx(cctx);
  idle_contexts.clear();
}

// Gives the stream its context, set for its level and threads.
void Zstd_File::Start_Stream() {
  stream_->cctx = Take_Context();
  if (stream_->cctx == nullptr) throw std::bad_alloc();
  for (auto [parameter, value] :
       {std::pair{ZSTD_c_compressionLevel, stream_->level},
        std::pair{ZSTD_c_nbWorkers, stream_->workers}, std::pair{ZSTD_c_checksumFlag, 1},
        std::pair{ZSTD_c_jobSize, JOB_BYTES}, std::pair{ZSTD_c_hashLog, HASH_LOG},
        std::pair{ZSTD_c_minMatch, MIN_MATCH}}) {
    size_t set = ZSTD_CCtx_setParameter(stream_->cctx, parameter, value);
    if (ZSTD_isError(set)) {
      Fail_Run(path_ + ": cannot be compressed: " + ZSTD_getErrorName(set));
    }
  }
}

Zstd_File::Zstd_File() = default;
Zstd_File::~Zstd_File() { Abandon(); }

void Zstd_File::Open(const std::string& path, int level, int workers) {
  path_ = path;
  auto stream = std::make_unique<Stream>();
  stream->out.resize(OUT_CHUNK);
  stream->level = level;
  stream->workers = workers < 1 ? 1 : workers;
  auto out = std::make_unique<Output_File>();
  if (!out->Open(path)) Fail_Run(out->Error());
  out->Start_Write_Back_Every(WRITE_BACK_BYTES);  // so that the sync at the end costs little
  stream_ = std::move(stream);
  out_ = std::move(out);
  queue_.clear();
  queued_ = 0;
  ending_ = dropping_ = false;
  failure_ = nullptr;
  try {
    thread_.Start(Run, this);
  } catch (const std::system_error& error) {
    Fail_Run(path + ": cannot start its compression: " + error.what());
  }
  running_ = true;
}

void Zstd_File::Run(void* self) noexcept {
  auto* file = static_cast<Zstd_File*>(self);
  try {
    file->Compress_Queue();
  } catch (...) {
    std::lock_guard<std::mutex> lock(file->mutex_);
    file->failure_ = std::current_exception();
    file->queue_.clear();
    file->queued_ = 0;
    file->changed_.notify_all();
  }
}

// Compresses what Take queues, in order, until the frame is ended or the file abandoned.
void Zstd_File::Compress_Queue() {
  for (;;) {
    std::vector<char> chunk;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return dropping_ || ending_ || !queue_.empty(); });
      if (dropping_) return;
      if (queue_.empty()) break;  // ending, and every byte taken
      chunk = std::move(queue_.front());
      queue_.pop_front();
      queued_ -= chunk.size();
      changed_.notify_all();
    }
    Drain(ZSTD_e_continue, chunk.data(), chunk.size());
    // Its memory is used again, instead of fresh pages faulted in for each chunk.
    Keep_Spare(std::move(chunk));
  }
  Drain(ZSTD_e_end, nullptr, 0);
  stream_.reset();  // zstd's threads and buffers go as soon as the frame is done
}

// Passes data through the compressor with the directive, writing out what it gives, until it has
// taken every byte (and, for ZSTD_e_end, closed the frame).
void Zstd_File::Drain(int directive, const char* data, size_t n) {
  if (stream_->cctx == nullptr) Start_Stream();
  ZSTD_inBuffer in{data, n, 0};
  for (;;) {
    ZSTD_outBuffer out{stream_->out.data(), stream_->out.size(), 0};
    size_t left =
        ZSTD_compressStream2(stream_->cctx, &out, &in, static_cast<ZSTD_EndDirective>(directive));
    if (ZSTD_isError(left)) {
      Fail_Run(path_ + ": compression failed: " + ZSTD_getErrorName(left));
    }
    out_->Put(stream_->out.data(), out.pos);
    bool done = directive == ZSTD_e_end ? left == 0 : in.pos == in.size;
    if (done) return;
  }
}

void Zstd_File::Take(const char* data, size_t n) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || queued_ < QUEUE_LIMIT; });
    if (failure_) std::rethrow_exception(failure_);
  }
  std::vector<char> chunk = Spare_Chunk();
  chunk.assign(data, data + n);  // outside the lock: the thread goes on compressing meanwhile
  std::lock_guard<std::mutex> lock(mutex_);
  queued_ += n;
  queue_.push_back(std::move(chunk));
  changed_.notify_all();
}

void Zstd_File::End_Input() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  ending_ = true;
  changed_.notify_all();
}

void Zstd_File::Finish() {
  End_Input();
  thread_.Join();
  running_ = false;
  if (failure_) std::rethrow_exception(failure_);
  bool finished = out_->Finish(true);
  std::string error = out_->Error();
  out_.reset();
  if (!finished) Fail_Run(error);
}

void Zstd_File::Stop() noexcept {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropping_ = true;
    changed_.notify_all();
  }
  thread_.Join();
  running_ = false;
}

void Zstd_File::Abandon() noexcept {
  Stop();
  stream_.reset();
  out_.reset();
}

#endif
