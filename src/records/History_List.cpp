// Record list operations.
#include "records/History_List.h"

#include "records/Node_Pool.h"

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
  *header = New_Node();
  *tailer = New_Node();
  (*header)->next = *tailer;
  (*tailer)->prev = *header;
}

void Append(History_Node* tailer, History_Node* node) {
  History_Node* last = tailer->prev;
  node->next = tailer;
  node->prev = last;
  last->next = node;
  tailer->prev = node;
}

History_Node* Del(History_Node* node) {
  History_Node* successor = node->next;
  node->prev->next = successor;
  successor->prev = node->prev;
  Release_Node(node);
  return successor;
}
