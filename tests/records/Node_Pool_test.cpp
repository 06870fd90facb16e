// SPDX-License-Identifier: Apache-2.0
// The node pool: released nodes are handed out again, the live count follows, nodes set aside are
// the next handed out, and releasing every block starts the pool afresh.
#include "records/Node_Pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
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

// Whether node lies inside one of spans.
bool In_Spans(const History_Node* node, const std::vector<Memory_Span>& spans) {
  const char* at = reinterpret_cast<const char*>(node);
  return std::any_of(spans.begin(), spans.end(), [&](const Memory_Span& span) {
    return at >= span.begin && at + sizeof(History_Node) <= span.begin + span.bytes;
  });
}

TEST(NodePool, NodesSetAsideAreHandedOutFirst) {
  Release_All_Nodes();
  constexpr size_t SET_ASIDE = 300000;  // four chunks, in three blocks
  std::vector<Memory_Span> spans = Set_Aside_Nodes(SET_ASIDE);
  ASSERT_FALSE(spans.empty());
  // Both ways of taking fresh nodes begin the chunks set aside, in order.
  std::vector<History_Node*> nodes;
  for (size_t i = 0; i < SET_ASIDE / 2; ++i) nodes.push_back(New_Node());
  std::vector<Node_Run> runs;
  Take_Fresh_Nodes(SET_ASIDE / 2, &runs);
  for (const Node_Run& run : runs) {
    if (run.heads_chunk) Write_Chunk_Head(run.first);
    for (uint32_t k = 0; k < run.count; ++k) nodes.push_back(Node_At(run.first + k));
  }
  size_t outside = 0, wrong = 0;
  for (History_Node* node : nodes) {
    outside += In_Spans(node, spans) ? 0 : 1;
    wrong += Node_At(Number_Of(node)) != node ? 1 : 0;
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Live_Nodes(), static_cast<long long>(SET_ASIDE));
  // Three chunks of the last block are not begun: no more is set aside for what they hold.
  EXPECT_TRUE(Set_Aside_Nodes(3 * (CHUNK_SLOTS - 1)).empty());
  EXPECT_FALSE(Set_Aside_Nodes(3 * (CHUNK_SLOTS - 1) + 1).empty());
  Release_All_Nodes();
}

TEST(NodePool, ChunksNeverBegunAreGivenBack) {
  Release_All_Nodes();
  Set_Aside_Nodes(1000000);  // twelve chunks
  std::vector<History_Node*> nodes;
  for (int i = 0; i < 100000; ++i) nodes.push_back(New_Node());  // two chunks, in two blocks
  Release_Unbegun_Chunks();
  // The nodes made stay whole (AddressSanitizer would see a freed block); those made after come
  // from fresh chunks and blocks, and every number still leads to its node.
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->tag = static_cast<int32_t>(i);
  for (int i = 0; i < 300000; ++i) nodes.push_back(New_Node());
  size_t wrong = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i >= 100000) nodes[i]->tag = -1;
    wrong += Node_At(Number_Of(nodes[i])) != nodes[i] ? 1 : 0;
  }
  for (size_t i = 0; i < 100000; ++i) wrong += nodes[i]->tag != static_cast<int32_t>(i) ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(std::set<History_Node*>(nodes.begin(), nodes.end()).size(), nodes.size());
  Release_All_Nodes();
}

// Nodes released by a list come back first, in the list's order, then the chained ones; a list
// dropped half taken puts the rest on the chain.
TEST(NodePool, ListedNodesComeBackFirstInTheirOrder) {
  Release_All_Nodes();
  std::vector<History_Node*> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(New_Node());
  Release_Node(nodes[999]);  // chained
  auto list = std::make_unique<Big_Array<uint32_t>>(1000);
  const uint32_t listed[] = {Number_Of(nodes[7]), Number_Of(nodes[3]), Number_Of(nodes[500]),
                             Number_Of(nodes[4])};
  std::copy(std::begin(listed), std::end(listed), list->begin());
  Release_Listed(std::move(list), 4);
  EXPECT_EQ(Live_Nodes(), 995);
  EXPECT_EQ(New_Node(), nodes[7]);
  const uint32_t* taken = nullptr;
  ASSERT_EQ(Take_Listed_Nodes(2, &taken), 2u);  // as the piece loader takes them
  EXPECT_EQ(taken[0], listed[1]);
  EXPECT_EQ(taken[1], listed[2]);
  EXPECT_EQ(Live_Nodes(), 998);
  Drop_Listed_Nodes();  // nodes[4] goes on the chain, before nodes[999]
  EXPECT_EQ(Take_Listed_Nodes(5, &taken), 0u);
  EXPECT_EQ(New_Node(), nodes[4]);
  EXPECT_EQ(New_Node(), nodes[999]);
  EXPECT_EQ(Live_Nodes(), 1000);
  History_Node* fresh = New_Node();
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), fresh), 0);
  Release_All_Nodes();
}
