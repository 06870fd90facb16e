// SPDX-License-Identifier: Apache-2.0
// A record list cut into runs of consecutive records, so that a step can walk one list on several
// threads: run r holds count records in list order from first. The loader records a list's runs as
// it builds the list; any later Init_List, Append or Del on any list makes recorded runs stale, and
// List_Runs then cuts the list afresh with one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/History_List.h"
#include "records/History_Node.h"

struct Record_Run {
  History_Node* first;  // the run's first record
  size_t count;         // records in the run, at least 1
};

// Records runs as the runs of the list whose header is given, which the caller has just built:
// every record of the list in order, in runs of at least one record. Replaces what was recorded.
void Set_List_Runs(const History_Node* header, std::vector<Record_Run> runs);

// Returns true when runs recorded for the list whose header is given are current, so that
// List_Runs returns them without walking the list.
bool Has_Recorded_Runs(const History_Node* header);

// Returns the list's runs: those recorded, when no Append or Del came since; otherwise the list
// cut by one walk into runs of at most `most` records (most at least 1). An empty list has none.
std::vector<Record_Run> List_Runs(const History_Node* header, const History_Node* tailer,
                                  size_t most);
