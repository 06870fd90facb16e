// SPDX-License-Identifier: Apache-2.0
// Sink lanes: every byte fed reaches each sink once and in order, through a pool smaller than
// what is fed; a sink's failure comes back from Finish and the lane takes nothing after it; a lane
// dropped unfinished neither hangs nor leaks its chunks.
#include "platform/Sink_Lane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Keeps what it is given; fails (once it holds fail_after bytes or more) when fail_after > 0.
struct Keeping_Sink : Byte_Sink {
  std::string kept;
  size_t fail_after = 0;
  void Take(const char* data, size_t n) override {
    if (fail_after > 0 && kept.size() >= fail_after) throw std::runtime_error("sink failed");
    kept.append(data, n);
  }
};

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + (k * 7 + k / 13) % 26);
  return s;
}

TEST(SinkLane, EveryByteReachesEachSinkInOrderThroughASmallPool) {
  const std::string all = Bytes(20000);
  for (size_t piece : {1u, 7u, 64u, 999u, 4096u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Chunk_Pool pool(100, 3);  // far less than is fed: Take waits for chunks given back
    Keeping_Sink a, b;
    Byte_Sink* sinks[] = {&a, &b};
    Sink_Lane lane(&pool);
    lane.Start(sinks);
    for (size_t at = 0; at < all.size(); at += piece) {
      lane.Take(all.data() + at, std::min(piece, all.size() - at));
    }
    lane.Finish();
    EXPECT_EQ(a.kept, all);
    EXPECT_EQ(b.kept, all);
  }
}

TEST(SinkLane, ASinkFailureComesBackFromFinishAndStopsTheLane) {
  Chunk_Pool pool(10, 2);
  Keeping_Sink failing;
  failing.fail_after = 30;
  Keeping_Sink after;
  Byte_Sink* sinks[] = {&failing, &after};
  Sink_Lane lane(&pool);
  lane.Start(sinks);
  const std::string all = Bytes(1000);
  lane.Take(all.data(), all.size());  // returns: chunks after the failure are only given back
  EXPECT_THROW(lane.Finish(), std::runtime_error);
  EXPECT_EQ(failing.kept, all.substr(0, 30));
  EXPECT_EQ(after.kept, all.substr(0, 30));  // the failing chunk went to no later sink
}

TEST(SinkLane, ALaneDroppedUnfinishedEnds) {
  Chunk_Pool pool(10, 2);
  Keeping_Sink sink;
  Byte_Sink* sinks[] = {&sink};
  {
    Sink_Lane lane(&pool);
    lane.Start(sinks);
    const std::string all = Bytes(500);
    lane.Take(all.data(), all.size());
  }
  // Both chunks are free again: a new lane can take them all.
  Sink_Lane next(&pool);
  Keeping_Sink other;
  Byte_Sink* next_sinks[] = {&other};
  next.Start(next_sinks);
  next.Take("0123456789abcdefghij", 20);
  next.Finish();
  EXPECT_EQ(other.kept, "0123456789abcdefghij");
}

}  // namespace
