// The SHA-256 digests of the six payment files, computed on a second thread while the main thread
// loads them, so that the digests cost no wall time. The thread is always joined, never detached.
#pragma once

#include <atomic>
#include <exception>
#include <memory>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Disk.h"
#include "platform/Sha256.h"
#include "platform/Worker_Thread.h"

class Digest_Thread {
 public:
  // Starts hashing the payment files, in loading order, through disk (which must stay valid
  // until Join). The digests are started here, so that a library that cannot start one fails
  // this thread. Throws when they or the thread cannot be started.
  explicit Digest_Thread(Disk* disk);
  // Stops the thread early and joins it, dropping any failure: used when loading has failed and
  // its own failure ends the run.
  ~Digest_Thread();
  Digest_Thread(const Digest_Thread&) = delete;
  Digest_Thread& operator=(const Digest_Thread&) = delete;

  // Waits for the thread and returns its digests in *out. Rethrows on this thread whatever ended
  // the digest thread (a Run_Failure naming the file and the reason for a failed open or read,
  // std::bad_alloc, ...), so that it ends the run as a failure here would.
  void Join(File_Digest out[PAYMENT_FILE_COUNT]);

 private:
  static void Run(void* self) noexcept;
  void Digest_File(int i);

  Disk* disk_;
  std::atomic<bool> stop_{false};
  File_Digest digests_[PAYMENT_FILE_COUNT];
  std::unique_ptr<Sha256> sha_[PAYMENT_FILE_COUNT];
  std::exception_ptr failure_;
  Worker_Thread thread_;
};
