// SPDX-License-Identifier: Apache-2.0
// Reading the archive's root: which names are entries, which days they keep.
#include "outputs/Archive_Root.h"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/Directory_Calls.h"

namespace {

// Returns true when name is a day written YYYY-MM-DD (digits in place; the calendar is checked
// where the day is given).
bool Is_Day_Name(const std::string& name) {
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (name[static_cast<size_t>(i)] < '0' || name[static_cast<size_t>(i)] > '9') return false;
  }
  return true;
}

// Returns N for a correction name DAY.N (N from 1, no leading zero), else 0.
int Correction_Of(const std::string& name) {
  if (name.size() < 12 || name[10] != '.' || name[11] == '0') return 0;
  int n = 0;
  for (size_t i = 11; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

std::string Archive_Scan::Newest_Before(const std::string& day) const {
  auto it = days.lower_bound(day);
  if (it == days.begin()) return {};
  return std::prev(it)->first;
}

bool Scan_Archive(const std::string& root, Archive_Scan* scan, std::string* err) {
  std::vector<std::string> names;
  if (!List_Directory(root, &names, err)) return false;
  std::map<std::string, int> corrections;
  for (const std::string& name : names) {
    if (name.size() < 10 || !Is_Day_Name(name.substr(0, 10))) continue;
    if (name.size() == 10) {
      scan->days.emplace(name, 0);
    } else if (int n = Correction_Of(name); n > 0) {
      int& most = corrections[name.substr(0, 10)];
      if (n > most) most = n;
    }
  }
  // A correction counts only beside the day it corrects.
  for (auto& [day, most] : scan->days) {
    if (auto it = corrections.find(day); it != corrections.end()) most = it->second;
  }
  return true;
}

long long Day_Seconds(const std::string& date) {
  using namespace std::chrono;
  const char* text = date.c_str();
  int y = std::atoi(text), m = std::atoi(text + 5), d = std::atoi(text + 8);
  sys_days days{year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d))};
  return static_cast<long long>(duration_cast<seconds>(days.time_since_epoch()).count());
}

Archive_Run& The_Archive_Run() {
  static Archive_Run run;
  return run;
}
