// Where records come from: nodes are carved from large blocks (huge pages advised) instead of one
// heap allocation per record and per card id, and a released node is kept for the next record.
#pragma once

#include "records/History_Node.h"

// Returns a new node with unset fields. Throws std::bad_alloc when memory runs out.
History_Node* New_Node();

// Takes back a node that is no longer linked into any list; the next New_Node may return it.
void Release_Node(History_Node* node);

// Frees every block at once, so that one process can settle batch after batch (tests and
// benchmarks) without its memory growing: every node handed out before is invalid afterwards.
void Release_All_Nodes();

// Returns the number of nodes handed out and not released.
long long Live_Nodes();
