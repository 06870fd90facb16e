// SPDX-License-Identifier: Apache-2.0
// Block allocator for history nodes.
#include "records/Node_Pool.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/Big_Array.h"
#include "records/Card_Key.h"

History_Node* Node_Chunks[MAX_CHUNKS];
Node_Supply The_Node_Supply;

namespace {

constexpr size_t LAST_BLOCK_CHUNKS = 32;  // blocks grow from one chunk to 64 MB

struct Pool {
  // Every block, in the order they are begun; those from blocks[begun] on are set aside, unbegun.
  std::vector<void*> blocks;
  std::vector<size_t> block_sizes;  // in chunks
  size_t begun = 0;                 // blocks begun
  size_t chunks = 0;                // chunks handed out
  size_t allocated = 0;             // chunks in all blocks
  size_t block_chunks = 1;          // chunks in the next block
  size_t unused_chunks = 0;         // chunks of the newest begun block not yet begun
  char* next_chunk = nullptr;
};

// Never destroyed: its blocks hold the records until the process ends, after every destructor.
// (The list of released nodes lives beside it, in Listed_Numbers.)
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

// Allocates the next block, after the others. Throws std::bad_alloc when memory or node numbers
// run out.
void Add_Block(Pool& pool) {
  size_t chunks = std::min(pool.block_chunks, MAX_CHUNKS - pool.allocated);
  if (chunks == 0) throw std::bad_alloc();
  void* block = Allocate_Big(chunks * CHUNK_BYTES);  // aligned to a chunk: see Big_Array.h
  pool.blocks.push_back(block);
  pool.block_sizes.push_back(chunks);
  pool.allocated += chunks;
  if (pool.block_chunks < LAST_BLOCK_CHUNKS) pool.block_chunks *= 2;
}

// Begins a new chunk as the unused rest; writes its head only when asked to.
void Begin_Chunk(bool write_head) {
  Pool& pool = The_Pool();
  if (pool.chunks == MAX_CHUNKS) throw std::bad_alloc();
  if (pool.unused_chunks == 0) {
    if (pool.begun == pool.blocks.size()) Add_Block(pool);
    pool.next_chunk = static_cast<char*>(pool.blocks[pool.begun]);
    pool.unused_chunks = pool.block_sizes[pool.begun];
    ++pool.begun;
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

// The list of Release_Listed, kept until it is dropped.
std::unique_ptr<Big_Array<uint32_t>>& Listed_Numbers() {
  static auto& numbers = *new std::unique_ptr<Big_Array<uint32_t>>;
  return numbers;
}

void Release_Listed(std::unique_ptr<Big_Array<uint32_t>> numbers, size_t count) {
  Node_Supply& supply = The_Node_Supply;
  if (supply.listed_left != 0) Drop_Listed_Nodes();
  supply.listed = numbers->begin();
  supply.listed_left = count;
  supply.live -= static_cast<long long>(count);
  Listed_Numbers() = std::move(numbers);
}

size_t Take_Listed_Nodes(size_t n, const uint32_t** numbers) {
  Node_Supply& supply = The_Node_Supply;
  size_t taken = std::min(n, supply.listed_left);
  *numbers = supply.listed;
  supply.listed += taken;
  supply.listed_left -= taken;
  supply.live += static_cast<long long>(taken);
  return taken;
}

void Drop_Listed_Nodes() {
  // Taken as a piece takes them, then released one by one onto the chain.
  const uint32_t* numbers = nullptr;
  size_t left = Take_Listed_Nodes(The_Node_Supply.listed_left, &numbers);
  for (size_t k = 0; k < left; ++k) Release_Node(Node_At(numbers[k]));
  The_Node_Supply.listed = nullptr;
  Listed_Numbers().reset();
}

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
  Listed_Numbers().reset();
  Forget_Fees_Beside();
  Forget_Exotic_Cards();
}

std::vector<Memory_Span> Set_Aside_Nodes(size_t nodes) {
  Pool& pool = The_Pool();
  size_t want = (nodes + CHUNK_SLOTS - 2) / (CHUNK_SLOTS - 1);  // slot 0 of a chunk is its head
  size_t have = pool.unused_chunks;
  for (size_t b = pool.begun; b < pool.blocks.size(); ++b) have += pool.block_sizes[b];
  std::vector<Memory_Span> spans;
  try {
    while (have < want) {
      Add_Block(pool);
      size_t chunks = pool.block_sizes.back();
      size_t used = std::min(chunks, want - have);
      spans.push_back({static_cast<char*>(pool.blocks.back()), used * CHUNK_BYTES});
      have += chunks;
    }
  } catch (const std::bad_alloc&) {
    // Memory is short: the nodes that need more will find out when they are made.
  }
  return spans;
}

void Release_Unbegun_Chunks() {
  Pool& pool = The_Pool();
  while (pool.blocks.size() > pool.begun) {
    Free_Big(pool.blocks.back());
    pool.allocated -= pool.block_sizes.back();
    pool.blocks.pop_back();
    pool.block_sizes.pop_back();
  }
  Return_Pages(pool.next_chunk, pool.unused_chunks * CHUNK_BYTES);
}

long long Live_Nodes() { return The_Node_Supply.live; }
