// SPDX-License-Identifier: Apache-2.0
// The zstd streaming compressor behind Zstd_File (libzstd's ZSTD_compressStream2).
#include "platform/Zstd_File.h"

#include <new>
#include <vector>

#include "platform/Diagnostics.h"

#ifndef _WIN32
#include <zstd.h>
#endif

namespace {

constexpr size_t OUT_CHUNK = size_t{1} << 18;  // compressed bytes handed to the file at a time

}  // namespace

#ifdef _WIN32

struct Zstd_File::Stream {};

Zstd_File::Zstd_File() = default;
Zstd_File::~Zstd_File() = default;

void Zstd_File::Open(const std::string& path, int, int) {
  Fail_Run(path + ": cannot be written: this build has no zstd");
}
void Zstd_File::Take(const char*, size_t) {}
void Zstd_File::Finish() {}
void Zstd_File::Abandon() noexcept {}
void Zstd_File::Drain(int, const char*, size_t) {}

#else

struct Zstd_File::Stream {
  ZSTD_CCtx* cctx = nullptr;
  std::vector<char> out;
  ~Stream() { ZSTD_freeCCtx(cctx); }
};

Zstd_File::Zstd_File() = default;
Zstd_File::~Zstd_File() { Abandon(); }

void Zstd_File::Open(const std::string& path, int level, int workers) {
  path_ = path;
  auto stream = std::make_unique<Stream>();
  stream->out.resize(OUT_CHUNK);
  stream->cctx = ZSTD_createCCtx();
  if (stream->cctx == nullptr) throw std::bad_alloc();
  for (auto [parameter, value] : {std::pair{ZSTD_c_compressionLevel, level},
                                  std::pair{ZSTD_c_nbWorkers, workers < 1 ? 1 : workers},
                                  std::pair{ZSTD_c_checksumFlag, 1}}) {
    size_t set = ZSTD_CCtx_setParameter(stream->cctx, parameter, value);
    if (ZSTD_isError(set)) {
      Fail_Run(path + ": cannot be compressed: " + ZSTD_getErrorName(set));
    }
  }
  auto out = std::make_unique<Output_File>();
  if (!out->Open(path)) Fail_Run(out->Error());
  stream_ = std::move(stream);
  out_ = std::move(out);
}

// Passes data through the compressor with the directive, writing out what it gives, until it has
// taken every byte (and, for ZSTD_e_end, closed the frame).
void Zstd_File::Drain(int directive, const char* data, size_t n) {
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

void Zstd_File::Take(const char* data, size_t n) { Drain(ZSTD_e_continue, data, n); }

void Zstd_File::Finish() {
  Drain(ZSTD_e_end, nullptr, 0);
  stream_.reset();  // zstd's threads end here
  bool finished = out_->Finish(true);
  std::string error = out_->Error();
  out_.reset();
  if (!finished) Fail_Run(error);
}

void Zstd_File::Abandon() noexcept {
  stream_.reset();
  out_.reset();
}

#endif
