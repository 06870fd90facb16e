// SPDX-License-Identifier: Apache-2.0
// The record list operations: Init_List, Append, Del and the walks, on lists of their own.
#include "records/History_List.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/Card_Key.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"
#include "support/Test_Records.h"
#include "support/Test_Support.h"

namespace {

// A list of its own, made by Init_List.
struct Test_List {
  History_Node* header = nullptr;
  History_Node* tailer = nullptr;
  Test_List() { Init_List(&header, &tailer); }
};

// Returns a new record with the given card id and tag, not yet linked.
History_Node* Make_Record(const char* card, int32_t tag) {
  History_Node* node = New_Node();
  node->tag = tag;
  node->mode = 0;
  node->code = 0;
  Set_Fee(node, 0);
  Set_Card_Id(node, card, std::strlen(card));
  return node;
}

// Returns the card ids of the list walked forward, joined by spaces. Also walks it backward from
// the tailer to the header and fails the test when that walk is not the exact reverse.
std::string Cards(const Test_List& list) {
  std::vector<std::string> forward;
  for (const History_Node* p = Next(list.header); p != list.tailer; p = Next(p)) {
    forward.push_back(Card_Id_String(p));
  }
  std::vector<std::string> backward;
  const History_Node* p = Prev(list.tailer);
  for (; p != list.header && backward.size() <= forward.size(); p = Prev(p)) {
    backward.push_back(Card_Id_String(p));
  }
  EXPECT_EQ(p, list.header) << "the backward walk does not end at the header";
  EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), forward);
  std::string text;
  for (const std::string& card : forward) {
    if (!text.empty()) text += ' ';
    text += card;
  }
  // List_Text checks every prev link on the way.
  List_Text(list.header, list.tailer);
  return text;
}

// Appends one record per card id, in order; returns the records.
std::vector<History_Node*> Fill(const Test_List& list, const std::vector<const char*>& cards) {
  std::vector<History_Node*> nodes;
  for (const char* card : cards) {
    nodes.push_back(Make_Record(card, static_cast<int32_t>(nodes.size())));
    Append(list.tailer, nodes.back());
  }
  return nodes;
}

TEST(HistoryList, InitListMakesAnEmptyList) {
  Test_List list;
  EXPECT_EQ(Next(list.header), list.tailer);
  EXPECT_EQ(Prev(list.tailer), list.header);
  EXPECT_TRUE(Is_Empty(list.header, list.tailer));
  EXPECT_EQ(Cards(list), "");
}

TEST(HistoryList, AppendLinksAtTheEndInOrder) {
  Test_List list;
  std::vector<History_Node*> n = Fill(list, {"a", "b", "c"});
  EXPECT_EQ(Cards(list), "a b c");
  EXPECT_EQ(Next(list.header), n[0]);
  EXPECT_EQ(Prev(n[0]), list.header);
  EXPECT_EQ(Prev(list.tailer), n[2]);
  EXPECT_EQ(Next(n[2]), list.tailer);
  EXPECT_FALSE(Is_Empty(list.header, list.tailer));
}

struct Del_Case {
  const char* name;
  std::vector<const char*> cards;
  size_t removed;        // index of the record removed
  const char* left;      // the list afterwards
  const char* returned;  // the card id of the returned node, or "tailer"
};

const Del_Case DEL_CASES[] = {
    {"only record", {"a"}, 0, "", "tailer"},
    {"first record", {"a", "b", "c"}, 0, "b c", "b"},
    {"last record", {"a", "b", "c"}, 2, "a b", "tailer"},
    {"middle record", {"a", "b", "c"}, 1, "a c", "c"},
};

TEST(HistoryList, DelUnlinksReleasesAndReturnsTheSuccessor) {
  for (const Del_Case& c : DEL_CASES) {
    SCOPED_TRACE(c.name);
    Test_List list;
    std::vector<History_Node*> n = Fill(list, c.cards);
    long long live = Live_Nodes();
    History_Node* next = Del(n[c.removed]);
    EXPECT_EQ(Live_Nodes(), live - 1) << "Del did not release the record";
    if (std::string(c.returned) == "tailer") {
      EXPECT_EQ(next, list.tailer);
    } else {
      ASSERT_NE(next, list.tailer);
      EXPECT_EQ(Card_Id_String(next), c.returned);
    }
    EXPECT_EQ(Cards(list), c.left);
    if (c.cards.size() == 1) {
      EXPECT_EQ(Next(list.header), list.tailer);
      EXPECT_EQ(Prev(list.tailer), list.header);
    }
  }
}

TEST(HistoryList, WalkRemovingEveryRecordEmptiesTheList) {
  Test_List list;
  Fill(list, {"a", "b", "c", "d", "e"});
  long long live = Live_Nodes();
  std::string visited;
  History_Node* p = Next(list.header);
  while (p != list.tailer) {
    visited += Card_Id_String(p);
    p = Del(p);
  }
  EXPECT_EQ(visited, "abcde");
  EXPECT_EQ(Live_Nodes(), live - 5);
  EXPECT_EQ(Next(list.header), list.tailer);
  EXPECT_EQ(Prev(list.tailer), list.header);
}

TEST(HistoryList, WalkRemovingEverySecondRecordVisitsEachOnce) {
  for (int count : {1, 2, 5, 6}) {
    SCOPED_TRACE(count);
    Test_List list;
    const char* all[] = {"a", "b", "c", "d", "e", "f"};
    Fill(list, std::vector<const char*>(all, all + count));
    std::string visited;
    std::string kept;
    bool remove = false;
    History_Node* p = Next(list.header);
    while (p != list.tailer) {
      visited += Card_Id_String(p);
      if (remove) {
        p = Del(p);
      } else {
        if (!kept.empty()) kept += ' ';
        kept += Card_Id_String(p);
        p = Next(p);
      }
      remove = !remove;
    }
    EXPECT_EQ(visited, std::string("abcdef").substr(0, static_cast<size_t>(count)));
    EXPECT_EQ(Cards(list), kept);
  }
}

TEST(HistoryList, ListsAreIndependent) {
  Test_List one;
  Test_List two;
  Fill(one, {"a", "b"});
  std::vector<History_Node*> n = Fill(two, {"x", "y"});
  Del(n[0]);
  EXPECT_EQ(Cards(one), "a b");
  EXPECT_EQ(Cards(two), "y");
}

TEST(HistoryList, ModeByteFFReadsAsMinusOne) {
  History_Node* node = Make_Record("A01", 7);
  const unsigned char ff = 0xFF;
  std::memcpy(&node->mode, &ff, 1);
  std::memcpy(&node->code, &ff, 1);
  int widened = node->mode;
  EXPECT_EQ(widened, -1);
  char line[FORMATTED_LINE_MAX];
  EXPECT_EQ(std::string(line, Format_Line(node, false, line)), "7,-1,-1,0,A01\n");
  Release_Node(node);
}

}  // namespace
