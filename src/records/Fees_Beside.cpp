// SPDX-License-Identifier: Apache-2.0
// The fees outside 16 bits, kept beside their nodes. A batch within the format's widths never
// has one (a fee field holds at most four characters), so a plain locked map serves.
#include <mutex>
#include <unordered_map>

#include "records/History_Node.h"

namespace {

struct Fees_Beside {
  std::mutex lock;
  std::unordered_map<const History_Node*, int32_t> fee;
};

// Never destroyed: nodes may be read until the process ends.
Fees_Beside& The_Fees() {
  static Fees_Beside& fees = *new Fees_Beside;
  return fees;
}

}  // namespace

void Keep_Fee_Beside(History_Node* node, int32_t fee) {
  Fees_Beside& fees = The_Fees();
  std::lock_guard<std::mutex> hold(fees.lock);
  fees.fee[node] = fee;  // throws std::bad_alloc like New_Node when memory runs out
  node->fee.narrow = FEE_BESIDE;
}

int32_t Fee_Beside(const History_Node* node) {
  Fees_Beside& fees = The_Fees();
  std::lock_guard<std::mutex> hold(fees.lock);
  auto found = fees.fee.find(node);
  return found == fees.fee.end() ? 0 : found->second;
}

void Forget_Fees_Beside() {
  Fees_Beside& fees = The_Fees();
  std::lock_guard<std::mutex> hold(fees.lock);
  std::unordered_map<const History_Node*, int32_t>().swap(fees.fee);
}
