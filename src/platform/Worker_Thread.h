// SPDX-License-Identifier: Apache-2.0
// A second thread with a small, fixed stack. std::thread takes the system's default stack (8 MiB
// of address space on Linux), which a run held to a small address space cannot spare for a thread
// that needs a few kilobytes.
#pragma once

class Worker_Thread {
 public:
  Worker_Thread() = default;
  // Joins a thread still running: a thread is never left detached.
  ~Worker_Thread();
  Worker_Thread(const Worker_Thread&) = delete;
  Worker_Thread& operator=(const Worker_Thread&) = delete;

  // Starts run(arg) on a new thread. Throws std::system_error when it cannot be started.
  void Start(void (*run)(void* arg), void* arg);
  // Waits for the thread to end. Does nothing when none is running.
  void Join() noexcept;

 private:
  struct Handle;
  Handle* handle_ = nullptr;
};
