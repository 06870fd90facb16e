// The payment file digest thread.
#include "intake/Payment_Digests.h"

#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Sha256.h"

namespace {

constexpr size_t DIGEST_BUFFER_BYTES = size_t{1} << 20;

}  // namespace

Digest_Thread::Digest_Thread(Disk* disk) : disk_(disk) {
  for (auto& sha : sha_) sha = std::make_unique<Sha256>();
  thread_.Start(Run, this);
}

Digest_Thread::~Digest_Thread() {
  stop_ = true;
  thread_.Join();
}

void Digest_Thread::Join(File_Digest out[PAYMENT_FILE_COUNT]) {
  thread_.Join();
  if (failure_) std::rethrow_exception(failure_);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) out[i] = std::move(digests_[i]);
}

void Digest_Thread::Run(void* self) noexcept {
  auto* digests = static_cast<Digest_Thread*>(self);
  try {
    for (int i = 0; i < PAYMENT_FILE_COUNT && !digests->stop_; ++i) digests->Digest_File(i);
  } catch (...) {
    digests->failure_ = std::current_exception();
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
