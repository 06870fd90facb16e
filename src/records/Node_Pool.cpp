// Block allocator for history nodes.
#include "records/Node_Pool.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/Big_Array.h"

namespace {

constexpr size_t FIRST_BLOCK_NODES = 1024;
constexpr size_t LAST_BLOCK_NODES = size_t{1} << 20;

struct Pool {
  std::vector<History_Node*> blocks;
  History_Node* next_free = nullptr;  // the released nodes, linked through next
  History_Node* cursor = nullptr;     // the unused rest of the newest block
  History_Node* limit = nullptr;
  size_t block_nodes = FIRST_BLOCK_NODES;
  long long live = 0;
};

// Never destroyed: its blocks hold the records until the process ends, after every destructor.
Pool& The_Pool() {
  static Pool& pool = *new Pool;
  return pool;
}

// Allocates the next block and makes it the unused rest. Throws std::bad_alloc on failure.
void Grow(Pool& pool) {
  size_t bytes = pool.block_nodes * sizeof(History_Node);
  void* block = Allocate_Big(bytes);
  auto* first = static_cast<History_Node*>(block);
  pool.blocks.push_back(first);
  pool.cursor = first;
  pool.limit = first + bytes / sizeof(History_Node);
  if (pool.block_nodes < LAST_BLOCK_NODES) pool.block_nodes *= 2;
}

}  // namespace

History_Node* New_Node() {
  Pool& pool = The_Pool();
  History_Node* node = pool.next_free;
  if (node != nullptr) {
    pool.next_free = node->next;
  } else {
    if (pool.cursor == pool.limit) Grow(pool);
    node = pool.cursor++;
  }
  ++pool.live;
  return node;
}

void Release_Node(History_Node* node) {
  Pool& pool = The_Pool();
  node->next = pool.next_free;
  pool.next_free = node;
  --pool.live;
}

void Release_All_Nodes() {
  Pool& pool = The_Pool();
  for (History_Node* block : pool.blocks) Free_Big(block);
  pool = Pool{};
}

long long Live_Nodes() { return The_Pool().live; }
