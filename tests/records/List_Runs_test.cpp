// SPDX-License-Identifier: Apache-2.0
// The runs of a record list: recorded runs serve until any list changes, and a list without them
// is cut by a walk into runs that cover it in order.
#include "records/List_Runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/History_List.h"
#include "records/Node_Pool.h"

namespace {

// Returns the tags of the records the runs cover, in run order.
std::vector<int> Tags_Of(const std::vector<Record_Run>& runs) {
  std::vector<int> tags;
  for (const Record_Run& run : runs) {
    const History_Node* p = run.first;
    for (size_t k = 0; k < run.count; ++k, p = Next(p)) tags.push_back(p->tag);
  }
  return tags;
}

struct List {
  History_Node* header;
  History_Node* tailer;
  List() { Init_List(&header, &tailer); }
  void Add(int tag) {
    History_Node* node = New_Node();
    node->tag = tag;
    Append(tailer, node);
  }
};

TEST(ListRuns, AWalkCutsTheListIntoRunsOfAtMostTheGivenSize) {
  List list;
  EXPECT_TRUE(List_Runs(list.header, list.tailer, 3).empty());
  for (int tag = 1; tag <= 7; ++tag) list.Add(tag);
  for (size_t most : {size_t{1}, size_t{3}, size_t{7}, size_t{100}}) {
    std::vector<Record_Run> runs = List_Runs(list.header, list.tailer, most);
    EXPECT_EQ(Tags_Of(runs), (std::vector<int>{1, 2, 3, 4, 5, 6, 7})) << most;
    EXPECT_EQ(runs.size(), (7 + most - 1) / most) << most;
  }
}

TEST(ListRuns, RecordedRunsServeUntilAnyListChanges) {
  List list;
  for (int tag = 1; tag <= 4; ++tag) list.Add(tag);
  History_Node* second = Next(Next(list.header));
  Set_List_Runs(list.header, {{Next(list.header), 1}, {second, 3}});
  EXPECT_EQ(List_Runs(list.header, list.tailer, 100).size(), 2u);
  List other;  // a new list, then a record added to it: the recorded runs are stale
  EXPECT_EQ(List_Runs(list.header, list.tailer, 100).size(), 1u);
  Set_List_Runs(list.header, {{Next(list.header), 1}, {second, 3}});
  other.Add(9);
  EXPECT_EQ(List_Runs(list.header, list.tailer, 100).size(), 1u);
  Set_List_Runs(list.header, {{Next(list.header), 1}, {second, 3}});
  Del(second);
  std::vector<Record_Run> runs = List_Runs(list.header, list.tailer, 100);
  EXPECT_EQ(Tags_Of(runs), (std::vector<int>{1, 3, 4}));
}

}  // namespace
