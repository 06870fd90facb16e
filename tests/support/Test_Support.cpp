// SPDX-License-Identifier: Apache-2.0
// Shared test helpers.
#include "support/Test_Support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/Initiation_control.h"
#include "platform/Disk.h"
#include "platform/Sleep.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "support/Test_Records.h"

namespace fs = std::filesystem;

namespace {

// Gives a test a temporary working directory and a batch state started afresh, and turns files,
// directories and record lists into text it can compare. Relative names resolve inside the
// directory Temp_Dir has entered, so it has to exist before files are written or copied.
// Reset_Batch installs Counting_Sleep, which returns at once and adds to the two counters here
// until the next reset clears them. The working directory and these counters belong to the whole
// process, so tests sharing it must not overlap.
int sleep_calls = 0;
long long slept_ms = 0;

void Counting_Sleep(int ms) {
  ++sleep_calls;
  slept_ms += ms;
}

}  // namespace

Temp_Dir::Temp_Dir() {
  old_cwd_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "fare-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern has to be a writable string. On failure
  // path_ stays empty, which tells the destructor that there is nothing to remove.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  path_ = made;
  fs::current_path(path_);
}

Temp_Dir::~Temp_Dir() {
  fs::current_path(old_cwd_);
  std::error_code ignored;
  if (!path_.empty()) {
    // Restore write permission on anything a test locked, so the directory can go.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
}

void Write_Text(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string Read_Text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The link itself is looked at, so a symbolic link whose target is gone still counts as existing.
bool File_Exists(const std::string& name) { return fs::exists(fs::symlink_status(name)); }

std::map<std::string, std::string> Directory_State(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st;
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    std::string state = std::to_string(st.st_mode) + ' ' + std::to_string(st.st_size) + ' ' +
                        std::to_string(st.st_mtim.tv_sec) + '.' +
                        std::to_string(st.st_mtim.tv_nsec) + ' ';
    // lstat does not follow links, so a symbolic link is recorded by its own mode, size and time,
    // without its target's bytes.
    if (S_ISREG(st.st_mode)) state += Read_Text(entry.path());
    entries[entry.path().filename()] = state;
  }
  return entries;
}

std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Copy_Typical_Batch() {
  for (const auto& entry :
       fs::directory_iterator(std::string(FARE_SOURCE_DIR) + "/examples/typical")) {
    // Throws when a file of that name is already there, as copy_file does not overwrite by
    // default.
    fs::copy_file(entry.path(), entry.path().filename());
  }
}

void Reset_Batch() {
  The_Disk = Real_Disk();
  Sleep_Ms = Counting_Sleep;
  sleep_calls = 0;
  slept_ms = 0;
  Start_Up();
}

int Sleep_Calls() { return sleep_calls; }
long long Slept_Ms() { return slept_ms; }

std::string List_Text(const History_Node* header, const History_Node* tailer) {
  std::string text;
  const History_Node* prev = header;
  for (const History_Node* p = Next(header); p != tailer; p = Next(p)) {
    EXPECT_EQ(Prev(p), prev) << "broken prev link";
    if (!text.empty()) text += ';';
    text += std::to_string(p->tag) + ',' + std::to_string(p->mode) + ',' + std::to_string(p->code) +
            ',' + std::to_string(Fee_Of(p)) + ',' + Card_Id_String(p);
    prev = p;
  }
  // For an empty list the loop never runs and prev is still header, so tailer must point back to
  // header.
  EXPECT_EQ(Prev(tailer), prev) << "tailer's prev is not the last record";
  return text;
}
