// SPDX-License-Identifier: Apache-2.0
// The seven record lists: doubly linked lists of History_Node bounded by a header and a tailer
// sentinel, and the operations that build, extend, shrink and walk them.
#pragma once

#include <cstdint>

#include "records/History_Node.h"
#include "records/Node_Pool.h"

// Bus route 5001.
extern History_Node* B_header;
extern History_Node* B_tailer;
// Metro lines 7001 to 7005.
extern History_Node* M1_header;
extern History_Node* M1_tailer;
extern History_Node* M2_header;
extern History_Node* M2_tailer;
extern History_Node* M3_header;
extern History_Node* M3_tailer;
extern History_Node* M4_header;
extern History_Node* M4_tailer;
extern History_Node* M5_header;
extern History_Node* M5_tailer;
// The transfer records read back from "trans_history.txt".
extern History_Node* T_header;
extern History_Node* T_tailer;

// Returns the node after node in its list: the tailer after the last record.
inline History_Node* Next(const History_Node* node) { return Node_At(node->next); }
// Returns the node before node in its list: the header before the first record.
inline History_Node* Prev(const History_Node* node) { return Node_At(node->prev); }

// Counts the Init_List, Append and Del calls on every list, so that runs recorded of a list
// (List_Runs.h) can tell when they went stale.
extern uint64_t List_Edits;

// Creates one empty list: allocates two sentinels with header->next = tailer and
// tailer->prev = header, and stores them in *header and *tailer. Nothing else is set.
void Init_List(History_Node** header, History_Node** tailer);

// Links node, which comes from New_Node, at the end of the list whose tailer is given, between
// Prev(tailer) and tailer.
void Append(History_Node* tailer, History_Node* node);

// Unlinks node (a record, never a sentinel) from its list and releases it with its card id.
// Returns the node that followed it: the tailer when it was the last record.
History_Node* Del(History_Node* node);
