// SPDX-License-Identifier: Apache-2.0
// Where records come from: nodes are carved from large blocks (huge pages advised) instead of one
// heap allocation per record and per card id, and a released node is kept for the next record.
// Every node has a 32-bit number by which the lists link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Big_Array.h"
#include "records/History_Node.h"

// Blocks are made of chunks of CHUNK_BYTES: 2 MB, one huge page, aligned to its size, holding
// CHUNK_SLOTS node slots. A chunk's nodes are numbered from its number times 2^CHUNK_SHIFT on.
// Slot 0 of a chunk holds the chunk's first node number in its next field and is never a node, so
// node number 0 names no node.
constexpr size_t CHUNK_BYTES = size_t{2} << 20;
constexpr uint32_t CHUNK_SLOTS = static_cast<uint32_t>(CHUNK_BYTES / sizeof(History_Node));
constexpr int CHUNK_SHIFT = 17;
constexpr uint32_t CHUNK_NUMBERS = uint32_t{1} << CHUNK_SHIFT;  // node numbers a chunk spans
static_assert(CHUNK_SLOTS <= CHUNK_NUMBERS, "a chunk's slots have numbers of their own");
constexpr size_t MAX_CHUNKS = size_t{1} << (32 - CHUNK_SHIFT);

// The first slot of every chunk handed out, by chunk number.
extern History_Node* Node_Chunks[MAX_CHUNKS];

// Returns the node with the given number.
inline History_Node* Node_At(uint32_t number) {
  return Node_Chunks[number >> CHUNK_SHIFT] + (number & (CHUNK_NUMBERS - 1));
}

// Returns the number of a node from New_Node.
inline uint32_t Number_Of(const History_Node* node) {
  // Chunks are aligned to their size: the node's offset in its chunk is its address's low bits.
  auto offset = reinterpret_cast<uintptr_t>(node) & uintptr_t{CHUNK_BYTES - 1};
  auto* chunk = reinterpret_cast<const History_Node*>(reinterpret_cast<const char*>(node) - offset);
  return chunk->next | static_cast<uint32_t>(offset / sizeof(History_Node));
}

// Starts fetching node into the cache ahead of its use: both cache lines it may span, since a
// 24-byte node crosses a line boundary at one place in four.
inline void Prefetch_Node(const History_Node* node) {
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + sizeof(History_Node) - 1);
}

// Where the next node comes from: the released nodes first (those listed, then those chained),
// then the unused rest of the newest chunk. Plain data, so that New_Node and Release_Node are
// inlined where records are made.
struct Node_Supply {
  const uint32_t* listed;  // released nodes listed by number (Release_Listed), handed out first
  size_t listed_left;
  uint32_t next_free;    // the released nodes, linked through next; 0 ends the chain
  History_Node* cursor;  // the unused rest of the newest chunk
  History_Node* limit;
  long long live;  // nodes handed out and not released
};
extern Node_Supply The_Node_Supply;

// Begins a new chunk as the unused rest. Throws std::bad_alloc when memory or node numbers run out.
void Begin_Next_Chunk();

// Returns a new node with unset fields. Throws std::bad_alloc when memory or node numbers run out.
inline History_Node* New_Node() {
  Node_Supply& supply = The_Node_Supply;
  History_Node* node;
  if (supply.listed_left != 0) {
    node = Node_At(*supply.listed++);
    --supply.listed_left;
  } else if (supply.next_free != 0) {
    node = Node_At(supply.next_free);
    supply.next_free = node->next;
  } else {
    if (supply.cursor == supply.limit) Begin_Next_Chunk();
    node = supply.cursor++;
  }
  ++supply.live;
  return node;
}

// Takes back a node that is no longer linked into any list; the next New_Node may return it.
inline void Release_Node(History_Node* node) {
  Node_Supply& supply = The_Node_Supply;
  node->next = supply.next_free;
  supply.next_free = Number_Of(node);
  --supply.live;
}

// Nodes handed out in bulk to a caller that fills them on other threads (the piece loader): the
// caller takes a piece's nodes on its own thread before the piece is parsed, and a task then uses
// them by number, without touching The_Node_Supply.

// Consecutive fresh slots: the nodes numbered first to first + count - 1. When heads_chunk is
// set, first is the chunk's slot 1 and the chunk's slot 0 is not yet written: the task that uses
// the run writes it with Write_Chunk_Head before any Number_Of on the chunk's nodes, so that the
// chunk's memory is first touched by the thread that fills it.
struct Node_Run {
  uint32_t first;
  uint32_t count;
  bool heads_chunk;
};

// Writes the head (slot 0) of the chunk that holds node number `number`.
inline void Write_Chunk_Head(uint32_t number) {
  uint32_t chunk_first = number & ~(CHUNK_NUMBERS - 1);
  Node_At(chunk_first)->next = chunk_first;
}

// Takes back count nodes, none linked into any list, listed by number in numbers[0, count):
// New_Node hands them out in that order before any other released node, and the numbers are read
// from the list as they are. The list stays with the pool until Drop_Listed_Nodes, or until all
// its nodes are handed out and Release_Listed or Release_All_Nodes is called. Any list given
// before must be spent.
void Release_Listed(std::unique_ptr<Big_Array<uint32_t>> numbers, size_t count);

// Takes up to n listed nodes off the front of the list, in the order New_Node would return them,
// and counts them as handed out. Returns how many it took; *numbers points to their numbers,
// readable until Drop_Listed_Nodes.
size_t Take_Listed_Nodes(size_t n, const uint32_t** numbers);

// Puts the listed nodes not yet handed out on the released chain and frees the list.
void Drop_Listed_Nodes();

// Takes up to n released nodes off the front of the released chain, in the order New_Node would
// return them, and counts them as handed out. Returns how many it took; *first is the number of
// the first of them, and each one's next field holds the number of the one after it (the last
// one's is unspecified). Walks the nodes it takes.
size_t Take_Released_Nodes(size_t n, uint32_t* first);

// Takes n fresh nodes from the unused rest of the newest chunk and from new chunks, as runs of
// consecutive numbers appended to *runs, and counts them as handed out. Throws std::bad_alloc
// when memory or node numbers run out.
void Take_Fresh_Nodes(size_t n, std::vector<Node_Run>* runs);

// Frees every block at once, so that one process can settle batch after batch (tests and
// benchmarks) without its memory growing: every node handed out before is invalid afterwards.
void Release_All_Nodes();

// Sets aside blocks for about `nodes` new nodes beyond the chunks already there and not begun,
// to be begun as nodes are needed, and returns the memory those nodes will take, so that it can be
// faulted in ahead of use. Sets aside less, or nothing, when memory is short.
std::vector<Memory_Span> Set_Aside_Nodes(size_t nodes);

// Frees the blocks set aside and never begun, and gives back the pages of the chunks not begun in
// the newest block: memory set aside for more records than came is not kept.
void Release_Unbegun_Chunks();

// Returns the number of nodes handed out and not released.
long long Live_Nodes();
