// SPDX-License-Identifier: Apache-2.0
// The node pool: released nodes are handed out again, the live count follows, and releasing
// every block starts the pool afresh.
#include "records/Node_Pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

TEST(NodePool, ReleasedNodesAreHandedOutAgain) {
  long long before = Live_Nodes();
  std::vector<History_Node*> nodes;
  for (int i = 0; i < 200000; ++i) nodes.push_back(New_Node());  // spans three chunks
  EXPECT_EQ(Live_Nodes(), before + 200000);
  EXPECT_EQ(std::set<History_Node*>(nodes.begin(), nodes.end()).size(), nodes.size());
  // Every node's number leads back to it, the last slots of a chunk included.
  size_t wrong = 0;
  for (History_Node* node : nodes) wrong += Node_At(Number_Of(node)) != node ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
  Release_Node(nodes[10]);
  Release_Node(nodes[20]);
  EXPECT_EQ(Live_Nodes(), before + 199998);
  // The released nodes are reused before the pool grows.
  std::set<History_Node*> again = {New_Node(), New_Node()};
  EXPECT_EQ(again, (std::set<History_Node*>{nodes[10], nodes[20]}));
  EXPECT_EQ(Live_Nodes(), before + 200000);
}

TEST(NodePool, ReleaseAllNodesStartsAfresh) {
  for (int i = 0; i < 5000; ++i) New_Node();
  Release_All_Nodes();
  EXPECT_EQ(Live_Nodes(), 0);
  // The pool works as new: each node's number leads back to it, and writing every byte of one
  // node leaves the other as it was.
  History_Node* a = New_Node();
  History_Node* b = New_Node();
  EXPECT_NE(a, b);
  EXPECT_EQ(Node_At(Number_Of(a)), a);
  EXPECT_EQ(Node_At(Number_Of(b)), b);
  std::memset(a, 0x5A, sizeof(History_Node));
  std::memset(b, 0xA5, sizeof(History_Node));
  const auto* bytes = reinterpret_cast<const unsigned char*>(a);
  EXPECT_EQ(std::count(bytes, bytes + sizeof(History_Node), 0x5A),
            static_cast<std::ptrdiff_t>(sizeof(History_Node)));
  EXPECT_EQ(Live_Nodes(), 2);
}
