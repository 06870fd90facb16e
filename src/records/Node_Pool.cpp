// SPDX-License-Identifier: Apache-2.0
// Block allocator for history nodes.
#include "records/Node_Pool.h"

#include <new>
#include <vector>

#include "platform/Big_Array.h"
#include "records/Card_Key.h"

History_Node* Node_Chunks[MAX_CHUNKS];
Node_Supply The_Node_Supply;

namespace {

constexpr size_t LAST_BLOCK_CHUNKS = 32;  // blocks grow from one chunk to 64 MB

struct Pool {
  std::vector<void*> blocks;
  size_t chunks = 0;         // chunks handed out
  size_t block_chunks = 1;   // chunks in the next block
  size_t unused_chunks = 0;  // chunks of the newest block not yet begun
  char* next_chunk = nullptr;
};

// Never destroyed: its blocks hold the records until the process ends, after every destructor.
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

// Begins a new chunk as the unused rest; writes its head only when asked to.
void Begin_Chunk(bool write_head) {
  Pool& pool = The_Pool();
  if (pool.chunks == MAX_CHUNKS) throw std::bad_alloc();
  if (pool.unused_chunks == 0) {
    size_t chunks = pool.block_chunks;
    if (chunks > MAX_CHUNKS - pool.chunks) chunks = MAX_CHUNKS - pool.chunks;
    void* block = Allocate_Big(chunks * CHUNK_BYTES);  // aligned to a chunk: see Big_Array.h
    pool.blocks.push_back(block);
    pool.next_chunk = static_cast<char*>(block);
    pool.unused_chunks = chunks;
    if (pool.block_chunks < LAST_BLOCK_CHUNKS) pool.block_chunks *= 2;
  }
  auto* chunk = reinterpret_cast<History_Node*>(pool.next_chunk);
  pool.next_chunk += CHUNK_BYTES;
  --pool.unused_chunks;
  if (write_head) chunk->next = static_cast<uint32_t>(pool.chunks << CHUNK_SHIFT);
  Node_Chunks[pool.chunks++] = chunk;
  The_Node_Supply.cursor = chunk + 1;
  The_Node_Supply.limit = chunk + CHUNK_SLOTS;
}

}  // namespace

void Begin_Next_Chunk() { Begin_Chunk(true); }

size_t Take_Released_Nodes(size_t n, uint32_t* first) {
  Node_Supply& supply = The_Node_Supply;
  *first = supply.next_free;
  size_t taken = 0;
  while (taken < n && supply.next_free != 0) {
    supply.next_free = Node_At(supply.next_free)->next;
    ++taken;
  }
  supply.live += static_cast<long long>(taken);
  return taken;
}

void Take_Fresh_Nodes(size_t n, std::vector<Node_Run>* runs) {
  Node_Supply& supply = The_Node_Supply;
  while (n > 0) {
    bool heads_chunk = false;
    runs->reserve(runs->size() + 1);  // a chunk begun headless is always handed out
    if (supply.cursor == supply.limit) {
      Begin_Chunk(false);
      heads_chunk = true;
    }
    size_t room = static_cast<size_t>(supply.limit - supply.cursor);
    auto count = static_cast<uint32_t>(n < room ? n : room);
    // The cursor lies in the newest chunk, whose head may not be written yet.
    History_Node* chunk = supply.limit - CHUNK_SLOTS;  // the chunk's slot 0
    auto chunk_first = static_cast<uint32_t>((The_Pool().chunks - 1) << CHUNK_SHIFT);
    runs->push_back(
        {chunk_first | static_cast<uint32_t>(supply.cursor - chunk), count, heads_chunk});
    supply.cursor += count;
    supply.live += count;
    n -= count;
  }
}

void Release_All_Nodes() {
  Pool& pool = The_Pool();
  for (void* block : pool.blocks) Free_Big(block);
  for (size_t c = 0; c < pool.chunks; ++c) Node_Chunks[c] = nullptr;
  pool = Pool{};
  The_Node_Supply = Node_Supply{};
  Forget_Fees_Beside();
  Forget_Exotic_Cards();
}

long long Live_Nodes() { return The_Node_Supply.live; }
