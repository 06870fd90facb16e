// Block allocator for history nodes.
#include "records/Node_Pool.h"

#include <new>
#include <vector>

#include "platform/Big_Array.h"

History_Node* Node_Chunks[MAX_CHUNKS];

namespace {

constexpr size_t LAST_BLOCK_CHUNKS = 32;  // blocks grow from one chunk to 64 MB

struct Pool {
  std::vector<void*> blocks;
  uint32_t next_free = 0;          // the released nodes, linked through next; 0 ends the chain
  History_Node* cursor = nullptr;  // the unused rest of the newest chunk
  History_Node* limit = nullptr;
  size_t chunks = 0;         // chunks handed out
  size_t block_chunks = 1;   // chunks in the next block
  size_t unused_chunks = 0;  // chunks of the newest block not yet begun
  History_Node* next_chunk = nullptr;
  long long live = 0;
};

// Never destroyed: its blocks hold the records until the process ends, after every destructor.
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

// Begins the next chunk, allocating a block when the newest is used up. Throws std::bad_alloc on
// failure or when every node number is taken.
void Next_Chunk(Pool& pool) {
  if (pool.chunks == MAX_CHUNKS) throw std::bad_alloc();
  if (pool.unused_chunks == 0) {
    size_t chunks = pool.block_chunks;
    if (chunks > MAX_CHUNKS - pool.chunks) chunks = MAX_CHUNKS - pool.chunks;
    void* block = Allocate_Big(chunks * CHUNK_BYTES);  // aligned to a chunk: see Big_Array.h
    pool.blocks.push_back(block);
    pool.next_chunk = static_cast<History_Node*>(block);
    pool.unused_chunks = chunks;
    if (pool.block_chunks < LAST_BLOCK_CHUNKS) pool.block_chunks *= 2;
  }
  History_Node* chunk = pool.next_chunk;
  pool.next_chunk += CHUNK_SLOTS;
  --pool.unused_chunks;
  chunk->next = static_cast<uint32_t>(pool.chunks << CHUNK_SHIFT);
  Node_Chunks[pool.chunks++] = chunk;
  pool.cursor = chunk + 1;
  pool.limit = chunk + CHUNK_SLOTS;
}

}  // namespace

History_Node* New_Node() {
  Pool& pool = The_Pool();
  History_Node* node;
  if (pool.next_free != 0) {
    node = Node_At(pool.next_free);
    pool.next_free = node->next;
  } else {
    if (pool.cursor == pool.limit) Next_Chunk(pool);
    node = pool.cursor++;
  }
  ++pool.live;
  return node;
}

void Release_Node(History_Node* node) {
  Pool& pool = The_Pool();
  node->next = pool.next_free;
  pool.next_free = Number_Of(node);
  --pool.live;
}

void Release_All_Nodes() {
  Pool& pool = The_Pool();
  for (void* block : pool.blocks) Free_Big(block);
  for (size_t c = 0; c < pool.chunks; ++c) Node_Chunks[c] = nullptr;
  pool = Pool{};
}

long long Live_Nodes() { return The_Pool().live; }
