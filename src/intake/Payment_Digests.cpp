// SPDX-License-Identifier: Apache-2.0
// The payment file digest thread.
#include "intake/Payment_Digests.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Sha256.h"
#include "platform/Worker_Pool.h"

namespace {

constexpr size_t DIGEST_BUFFER_BYTES = size_t{1} << 20;

}  // namespace

Digest_Thread::Digest_Thread(Disk* disk) : disk_(disk) {
  for (auto& sha : sha_) sha = std::make_unique<Sha256>();
  int threads = Thread_Count() > 2 ? std::min(Thread_Count() - 1, PAYMENT_FILE_COUNT) : 1;
  threads_[0].Start(Run, this);
  try {
    for (int t = 1; t < threads; ++t) threads_[t].Start(Run, this);
  } catch (const std::system_error&) {
    // The threads started take every file between them.
  }
}

Digest_Thread::~Digest_Thread() {
  stop_ = true;
  Join_All();
}

void Digest_Thread::Join_All() noexcept {
  for (Worker_Thread& thread : threads_) thread.Join();
}

void Digest_Thread::Join(File_Digest out[PAYMENT_FILE_COUNT]) {
  Join_All();
  for (const std::exception_ptr& failure : failures_) {
    if (failure) std::rethrow_exception(failure);
  }
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) out[i] = std::move(digests_[i]);
}

// Digests the files the thread takes, in loading order, until none is left or one fails: with one
// thread, a failure leaves the later files undigested.
void Digest_Thread::Run(void* self) noexcept {
  auto* digests = static_cast<Digest_Thread*>(self);
  for (;;) {
    int i = digests->next_file_.fetch_add(1);
    if (i >= PAYMENT_FILE_COUNT || digests->stop_) return;
    try {
      digests->Digest_File(i);
    } catch (...) {
      digests->failures_[i] = std::current_exception();
      return;
    }
  }
}

// Reads file i whole through the disk and keeps its size and digest; a missing file is left as
// missing. Throws Run_Failure when it exists but cannot be opened or read.
void Digest_Thread::Digest_File(int i) {
  const char* path = PAYMENT_FILES[i];
  File_Digest& digest = digests_[i];
  std::string error;
  bool missing = false;
  std::unique_ptr<Read_File> file = disk_->Open_Read(path, &error, &missing);
  if (file && !file->Check_Regular(&error)) file.reset();
  if (!file) {
    if (missing) return;
    Fail_Run(std::string(path) + ": cannot be opened for its digest: " + error +
             "; no result is written");
  }
  std::vector<char> buffer(DIGEST_BUFFER_BYTES);
  Sha256& sha = *sha_[i];
  for (;;) {
    if (stop_) return;
    long long got = file->Read(buffer.data(), buffer.size(), &error);
    if (got == 0) break;
    if (got < 0) {
      Fail_Run(std::string(path) + ": read for its digest failed: " + error +
               "; no result is written");
    }
    sha.Update(buffer.data(), static_cast<size_t>(got));
    digest.size += got;
  }
  digest.present = true;
  digest.sha256 = sha.Hex_Digest();
}
