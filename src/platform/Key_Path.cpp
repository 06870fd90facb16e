// SPDX-License-Identifier: Apache-2.0
// The lookup of a key file's name, one component at a time, checking each step's owner and mode.
#include "platform/Key_Path.h"

#ifdef _WIN32

bool Key_Path_Is_Safe(const std::string&, std::string*) { return true; }

#else

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The most symbolic links followed in one lookup, as the kernel's own limit.
constexpr int MAX_LINKS = 40;

// Pushes the components of path onto *todo so that the first is on top.
void Push_Components(const std::string& path, std::vector<std::string>* todo) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  todo->insert(todo->end(), parts.rbegin(), parts.rend());
}

std::string Joined(const std::string& dir, const std::string& name) {
  std::string joined = dir;
  if (dir != "/") joined += '/';
  joined += name;
  return joined;
}

std::string Mode_Text(const struct stat& st) {
  char mode[8] = "";
  (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

// Returns "" when only root or the effective user can change the entry at path, as st shows it;
// otherwise why not.
std::string Entry_Problem(const std::string& path, const struct stat& st) {
  const char* kind = S_ISDIR(st.st_mode)   ? "the directory "
                     : S_ISLNK(st.st_mode) ? "the link "
                                           : "";
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return kind + path + " is owned by user " + std::to_string(st.st_uid) +
           ", neither root nor this user, who could put another file in its place";
  }
  if (S_ISLNK(st.st_mode)) return "";  // a link's own mode bits mean nothing
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  // The sticky bit: only an entry's owner (or the directory's, or root) may rename or remove it.
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return "";
  return kind + path + " may be written by its group or others (mode " + Mode_Text(st) +
         "), who could put another file in its place";
}

// Puts into *start the directory path is looked up from: "/" for an absolute path, the working
// directory for a relative one. Returns false with *problem when the working directory cannot be
// named.
bool Start_Of(const std::string& path, std::string* start, std::string* problem) {
  if (!path.empty() && path[0] == '/') {
    *start = "/";
    return true;
  }
  std::vector<char> cwd(4096);
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      *problem = std::string("the working directory: cannot be named: ") + std::strerror(errno);
      return false;
    }
    cwd.resize(cwd.size() * 2);
  }
  *start = cwd.data();
  return true;
}

}  // namespace

bool Key_Path_Is_Safe(const std::string& path, std::string* problem) {
  std::string start;
  if (!Start_Of(path, &start, problem)) return false;
  std::vector<std::string> todo;
  Push_Components(path, &todo);
  Push_Components(start, &todo);
  std::string at = "/";  // the directory reached, every link on the way resolved
  struct stat st;
  if (lstat("/", &st) == 0 && !(*problem = Entry_Problem("/", st)).empty()) return false;
  for (int links = 0; !todo.empty();) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {  // at holds no link, so its parent is the one the lookup goes to
      at = at.substr(0, at.find_last_of('/'));
      if (at.empty()) at.assign(1, '/');
      continue;
    }
    const std::string next = Joined(at, name);
    if (lstat(next.c_str(), &st) != 0) {
      *problem = next + ": cannot be examined: " + std::strerror(errno);
      return false;
    }
    if (!(*problem = Entry_Problem(next, st)).empty()) return false;
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
    ssize_t got = readlink(next.c_str(), target.data(), target.size());
    if (got <= 0 || static_cast<size_t>(got) >= target.size() || ++links > MAX_LINKS) {
      *problem = next + ": the link cannot be followed";
      return false;
    }
    const std::string to(target.data(), static_cast<size_t>(got));
    if (to[0] == '/') at.assign(1, '/');
    Push_Components(to, &todo);
  }
  return true;
}

#endif
