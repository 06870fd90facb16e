// SPDX-License-Identifier: Apache-2.0
// Record list operations.
#include "records/History_List.h"

#include "records/Node_Pool.h"

// Splices records into and out of doubly linked lists whose links are 32-bit node numbers; a
// sentinel at each end means no edit needs a special case for an empty list.
uint64_t List_Edits = 0;

History_Node* B_header;
History_Node* B_tailer;
History_Node* M1_header;
History_Node* M1_tailer;
History_Node* M2_header;
History_Node* M2_tailer;
History_Node* M3_header;
History_Node* M3_tailer;
History_Node* M4_header;
History_Node* M4_tailer;
History_Node* M5_header;
History_Node* M5_tailer;
History_Node* T_header;
History_Node* T_tailer;

void Init_List(History_Node** header, History_Node** tailer) {
  ++List_Edits;  // a new list may take the nodes of one whose runs were recorded
  *header = New_Node();
  *tailer = New_Node();
  (*header)->next = Number_Of(*tailer);
  (*tailer)->prev = Number_Of(*header);
}

void Append(History_Node* tailer, History_Node* node) {
  ++List_Edits;
  uint32_t number = Number_Of(node);
  node->next = Number_Of(tailer);
  node->prev = tailer->prev;
  // Must come before tailer->prev changes: Prev(tailer) still gives the old last record here, or
  // the header when the list is empty.
  Prev(tailer)->next = number;
  tailer->prev = number;
}

History_Node* Del(History_Node* node) {
  ++List_Edits;
  // Looked up before the release, since node's links can't be relied on once it is given back.
  History_Node* successor = Next(node);
  Prev(node)->next = node->next;
  successor->prev = node->prev;
  Release_Node(node);
  return successor;
}
