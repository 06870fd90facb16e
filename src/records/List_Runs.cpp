// SPDX-License-Identifier: Apache-2.0
// The recorded runs of the record lists.
#include "records/List_Runs.h"

#include <utility>

#include "records/History_List.h"

namespace {

// The batch has seven lists; a list built elsewhere (a test's) simply has no recorded runs.
constexpr int KEPT_LISTS = 8;

struct Kept_Runs {
  const History_Node* header = nullptr;
  uint64_t edits = 0;
  std::vector<Record_Run> runs;
};

Kept_Runs kept[KEPT_LISTS];

}  // namespace

void Set_List_Runs(const History_Node* header, std::vector<Record_Run> runs) {
  Kept_Runs* slot = nullptr;
  for (Kept_Runs& k : kept) {
    if (k.header == header) slot = &k;
  }
  for (Kept_Runs& k : kept) {
    if (slot == nullptr && (k.header == nullptr || k.edits != List_Edits)) slot = &k;
  }
  if (slot == nullptr) return;  // all slots hold live runs: this list is cut by a walk instead
  slot->header = header;
  slot->edits = List_Edits;
  slot->runs = std::move(runs);
}

bool Has_Recorded_Runs(const History_Node* header) {
  for (const Kept_Runs& k : kept) {
    if (k.header == header && k.edits == List_Edits) return true;
  }
  return false;
}

std::vector<Record_Run> List_Runs(const History_Node* header, const History_Node* tailer,
                                  size_t most) {
  for (const Kept_Runs& k : kept) {
    if (k.header == header && k.edits == List_Edits) return k.runs;
  }
  std::vector<Record_Run> runs;
  for (History_Node* p = Next(header); p != tailer; p = Next(p)) {
    if (runs.empty() || runs.back().count == most) runs.push_back({p, 0});
    ++runs.back().count;
  }
  return runs;
}
