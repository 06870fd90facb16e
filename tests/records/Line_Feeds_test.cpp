// SPDX-License-Identifier: Apache-2.0
// Counting line feeds: the fast count equals the byte-by-byte one at every length, alignment and
// density, and past the point where its byte lanes are summed.
#include "records/Line_Feeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

TEST(LineFeeds, FastCountEqualsTheByteByByteCount) {
  std::mt19937 random(7);
  std::string text(9000, 'x');
  // One in two, one in 25 (payment lines) and no bytes are line feeds; the others are any byte.
  for (int density : {2, 25, 0}) {
    for (char& c : text) {
      bool feed = density != 0 && random() % density == 0;
      auto other = static_cast<char>(random() % 256);
      c = feed ? '\n' : other == '\n' ? 'y' : other;
    }
    for (size_t start = 0; start < 17; ++start) {
      for (size_t len : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100},
                         size_t{4080}, size_t{4096}, size_t{8983 - start}}) {
        SCOPED_TRACE("density " + std::to_string(density) + ", start " + std::to_string(start) +
                     ", length " + std::to_string(len));
        auto expected =
            static_cast<size_t>(std::count(text.begin() + start, text.begin() + start + len, '\n'));
        EXPECT_EQ(Count_Line_Feeds_Portable(text.data() + start, len), expected);
        EXPECT_EQ(Count_Line_Feeds(text.data() + start, len), expected);
      }
    }
  }
}

TEST(LineFeeds, EveryByteALineFeedOverflowsNoLane) {
  // 255 blocks fill a byte lane: longer runs must be summed before the lanes wrap.
  for (size_t len : {size_t{255 * 16}, size_t{255 * 16 + 16}, size_t{100000}}) {
    std::string feeds(len, '\n');
    EXPECT_EQ(Count_Line_Feeds(feeds.data(), len), len);
  }
}

}  // namespace
