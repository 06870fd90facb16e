// SPDX-License-Identifier: Apache-2.0
// Child processes with posix_spawn: each child's standard output and error share one pipe, which
// this process drains with poll while the children run, so that no child waits on a full pipe.
#include "platform/Child_Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Diagnostics.h"

extern char** environ;

namespace {

struct Running {
  size_t index;
  pid_t pid;
  int fd;  // the pipe's read end
};

// Starts exe with run's arguments, its output into a new pipe. Returns the child.
Running Start(const std::string& exe, size_t index, const Child_Run& run) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) Fail_Run(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  (void)close(pipe_ends[1]);
  if (failed != 0) {
    (void)close(pipe_ends[0]);
    Fail_Run(exe + ": cannot start: " + std::strerror(failed));
  }
  return Running{index, pid, pipe_ends[0]};
}

// Reaps child, which closed its output, into *run.
void Reap(const Running& child, Child_Run* run) {
  (void)close(child.fd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  run->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until one of the running children has output or ends; reads what it wrote. Returns the
// position in running of a child that ended (its output closed), or running.size().
size_t Drain_Once(std::vector<Running>& running, std::vector<Child_Run>* runs) {
  std::vector<pollfd> fds;
  fds.reserve(running.size());
  for (const Running& child : running) fds.push_back(pollfd{child.fd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), -1) < 0) {
    if (errno == EINTR) return running.size();
    Fail_Run(std::string("poll: ") + std::strerror(errno));
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    char buf[65536];
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      (*runs)[running[i].index].output.append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return i;
    }
  }
  return running.size();
}

}  // namespace

std::string Own_Executable() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) {
    Fail_Run(std::string("/proc/self/exe: cannot find this program: ") + std::strerror(errno));
  }
  path.resize(static_cast<size_t>(n));
  return path;
}

void Run_Children(const std::string& exe, std::vector<Child_Run>* runs, int at_once,
                  const std::function<void(size_t)>& done) {
  std::vector<Running> running;
  size_t next = 0;
  while (next < runs->size() || !running.empty()) {
    while (next < runs->size() && running.size() < static_cast<size_t>(at_once)) {
      running.push_back(Start(exe, next, (*runs)[next]));
      ++next;
    }
    size_t ended = Drain_Once(running, runs);
    if (ended == running.size()) continue;
    Reap(running[ended], &(*runs)[running[ended].index]);
    const size_t index = running[ended].index;
    running.erase(running.begin() + static_cast<long>(ended));
    done(index);
  }
}
