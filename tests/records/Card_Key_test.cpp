// SPDX-License-Identifier: Apache-2.0
// The packed fields of a node: a card id's key gives its text back and is equal exactly when the
// ids are, for packed and for exotic ids; a fee of any 32-bit value reads back as written.
#include "records/Card_Key.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "records/Node_Pool.h"
#include "support/Test_Records.h"

namespace {

// Ids of every length, the extreme bytes of each form, and ids that differ in one byte only.
const std::vector<std::string> IDS = {
    "A",
    "B",
    "A0",
    "A01",
    "A01\r",
    "12345678",
    "123456789",
    "123456788",
    "023456789",
    "\x01",
    "\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F",
    "\x80",
    "\x81",
    "caf\xC3\xA9",
    "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
    "1234567\x80",
    "12345678\x80",
};

}  // namespace

TEST(CardKey, GivesTheTextBackAndIsEqualExactlyWhenTheIdsAre) {
  for (const std::string& id : IDS) {
    SCOPED_TRACE(id);
    uint64_t key = Card_Key_Of_Text(id.data(), id.size());
    char text[CARD_ID_MAX];
    size_t len = Card_Key_Text(key, text);
    EXPECT_EQ(std::string(text, len), id);
    EXPECT_EQ(Card_Key_Of_Text(id.data(), id.size()), key);  // an exotic id keeps its key
    EXPECT_EQ((key & EXOTIC_CARD) != 0, id.find_first_of("\x80\x81\xC3\xFF") != std::string::npos);
    for (const std::string& other : IDS) {
      if (other != id) {
        EXPECT_NE(Card_Key_Of_Text(other.data(), other.size()), key) << other;
      }
    }
  }
}

TEST(CardKey, NodeHelpers) {
  History_Node* node = New_Node();
  Set_Card_Id(node, "A01\r", 4);
  EXPECT_EQ(Card_Id_String(node), "A01\r");
  EXPECT_TRUE(Card_Id_Ends_In_CR(node));
  History_Node* other = New_Node();
  Set_Card_Id(other, "A01", 3);
  EXPECT_FALSE(Card_Id_Ends_In_CR(other));
  EXPECT_FALSE(Same_Card_Id(node, other));
  Set_Card_Id(other, "A01\r", 4);
  EXPECT_TRUE(Same_Card_Id(node, other));
}

TEST(NodeFee, EveryValueReadsBackOnPoolAndStackNodes) {
  const int32_t fees[] = {0,          1,         -1,    1049,   9999,    -999,      INT16_MAX,
                          -INT16_MAX, INT16_MIN, 32768, -32769, 1000000, INT32_MAX, INT32_MIN};
  History_Node on_stack{};
  std::vector<History_Node*> nodes;
  for (int32_t fee : fees) {
    History_Node* node = New_Node();
    Set_Fee(node, fee);
    nodes.push_back(node);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(Fee_Of(nodes[i]), fees[i]);
    Set_Fee(&on_stack, fees[i]);
    EXPECT_EQ(Fee_Of(&on_stack), fees[i]);
  }
  // A node that held a wide fee and is given a narrow one reads the narrow one.
  Set_Fee(nodes.back(), 250);
  EXPECT_EQ(Fee_Of(nodes.back()), 250);
}
