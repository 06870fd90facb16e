// SPDX-License-Identifier: Apache-2.0
// The directory watch, over inotify.
#include "support/File_Watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

// Counts how often a file is closed after reading, from inotify events on its directory. The
// constructor arms the watch, so it must run before the closes that are to count. Wait_Read_Closes
// adds to a total kept between calls: after a wait for 1, a wait for 2 needs at most one more
// close.
File_Watch::File_Watch(const std::string& dir, const std::string& name) : name_(name) {
  fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_NOWRITE);
}

File_Watch::~File_Watch() {
  if (fd_ >= 0) close(fd_);
}

bool File_Watch::Wait_Read_Closes(int count, const std::function<bool()>& running,
                                  int limit_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  alignas(inotify_event) char buf[4096];
  while (read_closes_ < count) {
    if (fd_ < 0 || !running() || std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout brings the loop back to check running() and the deadline even when no
    // event arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t got = read(fd_, buf, sizeof buf);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if (event->len > 0 && name_ == event->name) ++read_closes_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return true;
}
