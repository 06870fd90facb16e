// SPDX-License-Identifier: Apache-2.0
// Helpers the tests use to set and read a record's card id and to look at a list, which the
// program itself has no use for.
#pragma once

#include <cstddef>
#include <string>

#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/History_Node.h"

// Sets node's card id to the len bytes of text (1 to CARD_ID_MAX, none of them zero).
inline void Set_Card_Id(History_Node* node, const char* text, size_t len) {
  node->card_id.key = Card_Key_Of_Text(text, len);
}

// Returns node's card id as a string.
inline std::string Card_Id_String(const History_Node* node) {
  char text[CARD_ID_MAX];
  return std::string(text, Card_Id_Text(node, text));
}

// Returns true when the list holds no record.
inline bool Is_Empty(const History_Node* header, const History_Node* tailer) {
  return Next(header) == tailer;
}
