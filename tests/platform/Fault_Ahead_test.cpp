// SPDX-License-Identifier: Apache-2.0
// Faulting memory in ahead: every page of every span becomes resident, what the memory held stays,
// and a stopped run can be started again.
#include "platform/Fault_Ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Big_Array.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t MB = size_t{1} << 20;

// The pages of [begin, begin + bytes) that are not resident.
size_t Pages_Not_Resident(const char* begin, size_t bytes) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t skew = reinterpret_cast<uintptr_t>(begin) % page;  // mincore wants a page's start
  char* start = const_cast<char*>(begin) - skew;
  bytes += skew;
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore(start, bytes, resident.data()) != 0) return resident.size();
  size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) == 0 ? 1 : 0;
  return missing;
}

class FaultAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Fault_Ahead::Supported()) GTEST_SKIP() << "the kernel cannot fault pages in unwritten";
  }
};

TEST_F(FaultAhead, EverySpanIsFaultedInAndKeepsItsBytes) {
  // Spans of no whole number of pieces, one starting inside a page.
  Big_Array<char> memory(16 * MB);
  char* base = memory.begin();
  std::memcpy(base + 5 * MB, "kept", 4);  // already resident, and must stay as written
  std::vector<Memory_Span> spans = {{base, 3 * MB + 100}, {base + 4 * MB + 10, 5 * MB}};
  Fault_Ahead ahead;
  ahead.Start(spans, 3);
  ahead.Join();
  EXPECT_EQ(Pages_Not_Resident(base, 3 * MB + 100), 0u);
  EXPECT_EQ(Pages_Not_Resident(base + 4 * MB + 10, 5 * MB), 0u);
  EXPECT_EQ(std::memcmp(base + 5 * MB, "kept", 4), 0);
}

TEST_F(FaultAhead, AStoppedRunStartsAgain) {
  Big_Array<char> first(64 * MB), second(6 * MB);
  Fault_Ahead ahead;
  ahead.Start({{first.begin(), first.size()}}, 1);
  ahead.Stop();  // at once: the pieces not yet reached stay as they were
  ahead.Start({{second.begin(), second.size()}}, 2);
  ahead.Join();
  EXPECT_EQ(Pages_Not_Resident(second.begin(), second.size()), 0u);
}

}  // namespace
#endif
