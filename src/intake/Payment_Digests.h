// SPDX-License-Identifier: Apache-2.0
// The SHA-256 digests of the six payment files, computed on other threads while the main thread
// loads them, so that the digests cost no wall time: one thread when the batch runs on one or two
// threads, else up to one a file (Thread_Count() - 1 at most), which take the files in loading
// order, the bus file (the largest) first. The threads are always joined, never detached.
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
  // this thread. Throws when they or the first thread cannot be started; a later thread that
  // the system refuses only leaves fewer threads at work.
  explicit Digest_Thread(Disk* disk);
  // Stops the thread early and joins it, dropping any failure: used when loading has failed and
  // its own failure ends the run.
  ~Digest_Thread();
  Digest_Thread(const Digest_Thread&) = delete;
  Digest_Thread& operator=(const Digest_Thread&) = delete;

  // Waits for the threads and returns the digests in *out. Rethrows on this thread whatever ended
  // the digest of the first file in loading order that failed (a Run_Failure naming the file and
  // the reason for a failed open or read, std::bad_alloc, ...), so that it ends the run as a
  // failure here would, and the same failure whatever the number of threads.
  void Join(File_Digest out[PAYMENT_FILE_COUNT]);

 private:
  static void Run(void* self) noexcept;
  void Digest_File(int i);

  void Join_All() noexcept;

  Disk* disk_;
  std::atomic<bool> stop_{false};
  std::atomic<int> next_file_{0};  // the next file a thread takes
  File_Digest digests_[PAYMENT_FILE_COUNT];
  std::unique_ptr<Sha256> sha_[PAYMENT_FILE_COUNT];
  std::exception_ptr failures_[PAYMENT_FILE_COUNT];  // by file
  Worker_Thread threads_[PAYMENT_FILE_COUNT];
};
