// SPDX-License-Identifier: Apache-2.0
// The exchange sort's order computed in n log n time: Exchange_Order and Sort_Group checked row
// for row against the literal exchange sort, on every small table over a few tags, on random
// tables with many equal tags and on the patterns that made the exchange sort slow.
#include "settlement/Group_Order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "Literal_Batch.h"
#include "settlement/Transfer_Process.h"

namespace {

// Returns "" when both tables hold the same rows in the same order, else the first difference.
// Every row's fee is its place in the input, so rows of equal tags are told apart.
std::string First_Difference(const Arr& got, const Arr& want) {
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].tag != want[i].tag || got[i].mode != want[i].mode || got[i].fee != want[i].fee) {
      return "row " + std::to_string(i) + ": input row " + std::to_string(got[i].fee) + " (tag " +
             std::to_string(got[i].tag) + ") instead of input row " + std::to_string(want[i].fee) +
             " (tag " + std::to_string(want[i].tag) + ")";
    }
  }
  return "";
}

// Returns a table of the given tags, each row's fee its place and its mode alternating.
Arr Table_Of(const std::vector<int32_t>& tags) {
  Arr rows;
  for (size_t i = 0; i < tags.size(); ++i) {
    rows.push_back({tags[i], static_cast<int32_t>(i % 2), static_cast<int32_t>(i)});
  }
  return rows;
}

// Returns the difference between Exchange_Order's order of rows and the exchange sort's.
std::string Check_Exchange_Order(const Arr& rows) {
  Arr fast = rows;
  Exchange_Order(&fast);
  Arr literal = rows;
  Literal_Sort(&literal);
  return First_Difference(fast, literal);
}

// Every table of up to 8 rows whose tags are drawn from 0 to 3: 87,381 tables.
TEST(Exchange_Order, MatchesTheExchangeSortOnEverySmallTable) {
  constexpr int TAGS = 4;
  for (size_t n = 0; n <= 8; ++n) {
    size_t tables = 1;
    for (size_t i = 0; i < n; ++i) tables *= TAGS;
    for (size_t code = 0; code < tables; ++code) {
      std::vector<int32_t> tags;
      for (size_t i = 0, rest = code; i < n; ++i, rest /= TAGS) {
        tags.push_back(static_cast<int32_t>(rest % TAGS));
      }
      std::string difference = Check_Exchange_Order(Table_Of(tags));
      ASSERT_EQ(difference, "") << n << " rows, table " << code;
    }
  }
}

// Random tables of up to 3000 rows, the tags drawn from ranges of 1 to about the row count, so
// most tags repeat; some tables mix in the extreme tags.
TEST(Exchange_Order, MatchesTheExchangeSortOnRandomTables) {
  const uint64_t base_seed = 20240917;
  for (int round = 0; round < 120; ++round) {
    const uint64_t seed = base_seed + static_cast<uint64_t>(round);
    std::mt19937_64 random(seed);
    size_t n = 1 + random() % (round < 100 ? 600 : 3000);
    int64_t range = 1 + static_cast<int64_t>(random() % (1 + n / (1 + random() % 8)));
    std::vector<int32_t> tags;
    for (size_t i = 0; i < n; ++i) {
      int64_t tag = static_cast<int64_t>(random() % range) - range / 2;
      if (round % 5 == 0 && random() % 10 == 0) tag = random() % 2 ? INT32_MIN : INT32_MAX;
      tags.push_back(static_cast<int32_t>(tag));
    }
    const Arr rows = Table_Of(tags);
    EXPECT_EQ(Check_Exchange_Order(rows), "") << "seed " << seed << ", " << n << " rows";
    Arr sorted = rows;
    Sort_Group(&sorted);
    Arr literal = rows;
    Literal_Sort(&literal);
    EXPECT_EQ(First_Difference(sorted, literal), "") << "seed " << seed << ", " << n << " rows";
  }
}

struct Pattern {
  const char* name;
  int32_t (*tag)(size_t i, size_t n, std::mt19937_64* random);
};

// The tag patterns of one card's many rows that made the exchange sort quadratic.
const Pattern PATTERNS[] = {
    {"AllEqual", [](size_t, size_t, std::mt19937_64*) { return int32_t{7}; }},
    {"DescendingWithOneRepeat",
     [](size_t i, size_t n, std::mt19937_64*) {
       return static_cast<int32_t>(i == n / 2 ? n - i + 1 : n - i);
     }},
    {"RandomManyRepeats",
     [](size_t, size_t n, std::mt19937_64* random) {
       return static_cast<int32_t>((*random)() % (n / 10 + 1));
     }},
    {"AscendingWithOneRepeat",
     [](size_t i, size_t n, std::mt19937_64*) {
       return static_cast<int32_t>(i == n / 2 ? i - 1 : i);
     }},
    {"TwoTagsAlternating",
     [](size_t i, size_t, std::mt19937_64*) { return static_cast<int32_t>(1 - i % 2); }},
};

// Sort_Group, whatever path it takes, against the exchange sort on each pattern and on sizes
// either side of the small-group limit.
TEST(Sort_Group, MatchesTheExchangeSortOnSlowPatterns) {
  for (const Pattern& pattern : PATTERNS) {
    for (size_t n : {15, 16, 17, 2500}) {
      std::mt19937_64 random(n);
      std::vector<int32_t> tags;
      for (size_t i = 0; i < n; ++i) tags.push_back(pattern.tag(i, n, &random));
      const Arr rows = Table_Of(tags);
      Arr fast = rows;
      Sort_Group(&fast);
      Arr literal = rows;
      Literal_Sort(&literal);
      EXPECT_EQ(First_Difference(fast, literal), "") << pattern.name << ", " << n << " rows";
    }
  }
}

}  // namespace
