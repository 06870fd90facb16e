// SPDX-License-Identifier: Apache-2.0
// Setting node memory aside for the payment files' records.
#include "intake/Records_Ahead.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "batch/Batch_Files.h"
#include "platform/File_Bytes.h"
#include "records/History_Node.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"

namespace {

// About the bytes of one payment line ("123456,1,0,1050,C1234567" and its line feed): a batch of
// longer lines is set too much aside, which loading gives back; one of shorter lines, too little.
constexpr uintmax_t LINE_BYTES = 25;

}  // namespace

std::vector<Memory_Span> Set_Aside_For_Payment_Files() {
  uintmax_t bytes = 0, largest = 0;
  for (const char* path : PAYMENT_FILES) {
    // A size only, of a regular file (a FIFO or device is neither sized nor opened here), and of
    // what it holds on disk: a sparse file's size is not taken for lines.
    long long held = File_Bytes_Held(path);
    if (held <= 0) continue;
    auto size = static_cast<uintmax_t>(held);
    bytes += size;
    largest = std::max(largest, size);
  }
  // Files of more bytes than lines (written zeros, say) set aside no more than the system can
  // spare.
  uintmax_t most = Free_Memory_Bytes() / 2 / sizeof(History_Node);
  auto records = static_cast<size_t>(std::min(bytes / LINE_BYTES, most));
  if (records == 0) return {};
  // The windows the files are read into first: they are the first memory the loading touches.
  std::vector<Memory_Span> spans;
  try {
    spans = Set_Aside_Load_Windows(largest);
  } catch (const std::bad_alloc&) {
    // Memory is short: each window is allocated by its first read.
  }
  std::vector<Memory_Span> nodes = Set_Aside_Nodes(records);
  spans.insert(spans.end(), nodes.begin(), nodes.end());
  return spans;
}
