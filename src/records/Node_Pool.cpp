// Block allocator for history nodes.
#include "records/Node_Pool.h"

#include <new>
#include <vector>

#include "platform/Big_Array.h"

History_Node* Node_Chunks[MAX_CHUNKS];
Node_Supply The_Node_Supply;

namespace {

constexpr size_t LAST_BLOCK_CHUNKS = 32;  // blocks grow from one chunk to 64 MB

struct Pool {
  std::vector<void*> blocks;
  size_t chunks = 0;         // chunks handed out
  size_t block_chunks = 1;   // chunks in the next block
  size_t unused_chunks = 0;  // chunks of the newest block not yet begun
  History_Node* next_chunk = nullptr;
};

// Never destroyed: its blocks hold the records until the process ends, after every destructor.
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

}  // namespace

void Begin_Next_Chunk() {
  Pool& pool = The_Pool();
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
  The_Node_Supply.cursor = chunk + 1;
  The_Node_Supply.limit = chunk + CHUNK_SLOTS;
}

void Release_All_Nodes() {
  Pool& pool = The_Pool();
  for (void* block : pool.blocks) Free_Big(block);
  for (size_t c = 0; c < pool.chunks; ++c) Node_Chunks[c] = nullptr;
  pool = Pool{};
  The_Node_Supply = Node_Supply{};
}

long long Live_Nodes() { return The_Node_Supply.live; }
