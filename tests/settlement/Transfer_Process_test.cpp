// SPDX-License-Identifier: Apache-2.0
// Transfer settlement: reading "trans_history.txt" back, grouping, the exchange-sort order and the
// cumulative proportional split, checked on the fast build and on the literal build alike.
#include "settlement/Transfer_Process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Literal_Batch.h"
#include "batch/Batch_State.h"
#include "records/History_List.h"
#include "support/Test_Support.h"

namespace {

// The totals as the ordinary fares left them; settlement only adds to them.
constexpr int64_t BUS_BEFORE = 10000;
constexpr int64_t METRO_BEFORE = 20000;

struct Settle_Case {
  const char* name;
  const char* file;  // "trans_history.txt": tag,mode,code,fee,card per line
  int64_t bus_gain;  // what the file adds to the bus total
  int64_t metro_gain;
};

// Shows a case by its name in test output.
void PrintTo(const Settle_Case& c, std::ostream* os) { *os << c.name; }

// Expected gains are worked out by hand from the rule (share = (float)(T * C / (T + 1050)) + 0.5,
// truncated), or for the long groups with an independent script.
const Settle_Case SETTLE_CASES[] = {
    {"BusThenMetro", "101,1,0,1050,A\n102,0,0,150,A\n", 560, 640},
    {"MetroRowWithFeeZeroGetsNothing", "101,1,0,1050,A\n102,0,0,0,A\n", 525, 0},
    {"MetroThenBus", "201,0,0,1050,A\n202,1,0,250,A\n", 719, 581},
    {"ThreeRecords", "301,1,0,1050,A\n302,0,0,150,A\n303,1,0,100,A\n", 581 + 719, 664},
    {"ThreeRecordsOutOfTagOrder", "12,1,0,100,A\n10,1,0,1050,A\n11,0,0,150,A\n", 581 + 719, 664},
    {"TiesRoundUp", "1,1,0,1050,A\n2,0,0,420,A\n", 613, 858},
    {"SinglePrecisionQuotient", "1,1,0,3000,A\n2,0,0,9818,A\n", 2773, 11848},
    {"OneRecord", "42,0,0,500,A\n", 0, 161},
    {"TwoFullFares", "1,0,0,1050,A\n2,1,0,1050,A\n", 1400, 700},
    {"EqualTagsTakeTheExchangeSortOrder", "2,1,0,1050,A\n2,0,0,150,A\n1,0,0,100,A\n", 719,
     55 + 138},
    {"ModeTwoGetsNothing", "31,1,0,1050,A\n32,2,0,150,A\n", 560, 0},
    {"FirstFeeZero", "1,1,0,0,A\n2,0,0,1250,A\n", 0, 679},
    {"TagNineIsSettledLikeAnyOther", "20,1,0,1050,A\n9,0,0,150,A\n21,0,0,200,A\n", 686, 86 + 800},
    {"FirstTagNine", "9,1,0,1050,A\n10,0,0,150,A\n", 560, 640},
    {"NegativeQuotient", "1,0,0,-300,A\n2,1,0,500,A\n", 32, -47},
    {"TwoCardsTwoGroups", "1,1,0,1050,A\n2,0,0,150,A\n3,0,0,500,B\n", 560, 640 + 161},
    {"SameCardInTwoRunsIsTwoGroups", "1,1,0,1050,A\n2,0,0,500,B\n3,0,0,150,A\n", 525, 161 + 19},
    {"CardIdsDifferInCase", "1,1,0,1050,A\n2,0,0,150,a\n", 525, 19},
    {"SpaceFormReadsLikeCommaForm", "101,1,0,1050 A\n102,0,0,150,A\n", 560, 640},
    {"Nineteen",
     "19,1,0,100,A\n18,0,0,100,A\n17,1,0,100,A\n16,0,0,100,A\n15,1,0,100,A\n"
     "14,0,0,100,A\n13,1,0,100,A\n12,0,0,100,A\n11,1,0,100,A\n10,0,0,100,A\n"
     "9,1,0,100,A\n8,0,0,100,A\n7,1,0,100,A\n6,0,0,100,A\n5,1,0,100,A\n"
     "4,0,0,100,A\n3,1,0,100,A\n2,0,0,100,A\n1,1,0,100,A\n",
     6440, 5797},
    // More than 20 rows: the whole group is sorted and settled, nothing is cut.
    {"TwentyFive",
     "25,1,0,100,A\n24,0,0,100,A\n23,1,0,100,A\n22,0,0,100,A\n21,1,0,100,A\n"
     "20,0,0,100,A\n19,1,0,100,A\n18,0,0,100,A\n17,1,0,100,A\n16,0,0,100,A\n"
     "15,1,0,100,A\n14,0,0,100,A\n13,1,0,100,A\n12,0,0,100,A\n11,1,0,100,A\n"
     "10,0,0,100,A\n9,1,0,100,A\n8,0,0,100,A\n7,1,0,100,A\n6,0,0,100,A\n"
     "5,1,0,100,A\n4,0,0,100,A\n3,1,0,100,A\n2,0,0,100,A\n1,1,0,100,A\n",
     11901, 10986},
    // Group total 59994: its square passes 2^31.
    {"ProductsBeyond32Bits",
     "1,1,0,9999,A\n2,0,0,9999,A\n3,1,0,9999,A\n4,0,0,9999,A\n5,1,0,9999,A\n6,0,0,9999,A\n", 88443,
     117924},
    // Group total 10^10: its square passes 2^63.
    {"ProductsBeyond64Bits",
     "1,1,0,2000000000,A\n2,0,0,2000000000,A\n3,1,0,2000000000,A\n4,0,0,2000000000,A\n"
     "5,1,0,2000000000,A\n",
     17999998208, 11999998464},
    {"EmptyFile", "", 0, 0},
};

// Returns the number of lines of text.
long long Line_Count(const std::string& text) {
  long long lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// What settling a file added to the totals, and what it wrote to stderr.
struct Gains {
  int64_t bus = 0;
  int64_t metro = 0;
  std::string err;
};

// Settles file with the fast build, starting from the totals above. Also checks the paid total
// it counts against list T.
Gains Fast_Settle(const std::string& file) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("trans_history.txt", file);
  Counts.transfer_records = Line_Count(file);  // as extraction would have set it
  Total_bus_fee = BUS_BEFORE;
  Total_metro_fee = METRO_BEFORE;
  testing::internal::CaptureStderr();
  Transfer_Process();
  Gains gains{Total_bus_fee - BUS_BEFORE, Total_metro_fee - METRO_BEFORE,
              testing::internal::GetCapturedStderr()};
  int64_t paid = 0;
  for (const History_Node* p = Next(T_header); p != T_tailer; p = Next(p)) paid += Fee_Of(p);
  EXPECT_EQ(Counts.transfer_paid_won, paid);
  return gains;
}

// The same with the literal build.
Gains Literal_Settle(const std::string& file) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("trans_history.txt", file);
  int64_t bus = BUS_BEFORE;
  int64_t metro = METRO_BEFORE;
  testing::internal::CaptureStderr();
  bool read = Literal_Settlement(&bus, &metro);
  Gains gains{bus - BUS_BEFORE, metro - METRO_BEFORE, testing::internal::GetCapturedStderr()};
  EXPECT_TRUE(read);
  return gains;
}

// The two builds that every case is settled with.
struct Build {
  const char* name;
  Gains (*settle)(const std::string& file);
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

const Build BUILDS[] = {{"Fast", Fast_Settle}, {"Literal", Literal_Settle}};

class Transfer_Process_Table : public testing::TestWithParam<std::tuple<Settle_Case, Build>> {};

TEST_P(Transfer_Process_Table, CreditsTheShares) {
  const auto& [c, build] = GetParam();
  Gains gains = build.settle(c.file);
  EXPECT_EQ(gains.bus, c.bus_gain);
  EXPECT_EQ(gains.metro, c.metro_gain);
  EXPECT_EQ(gains.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Transfer_Process_Table,
    testing::Combine(testing::ValuesIn(SETTLE_CASES), testing::ValuesIn(BUILDS)),
    [](const testing::TestParamInfo<std::tuple<Settle_Case, Build>>& param_info) {
      return std::string(std::get<0>(param_info.param).name) + std::get<1>(param_info.param).name;
    });

// Both builds read every line back into list T, in file order, both line forms alike.
TEST(Transfer_Process, ReadsTheFileIntoListT) {
  for (const Build& build : BUILDS) {
    SCOPED_TRACE(build.name);
    build.settle("3,1,0,700,Q\n4,0,0,1050 Q\n2,0,0,300,P\n");
    EXPECT_EQ(List_Text(T_header, T_tailer), "3,1,0,700,Q;4,0,0,1050,Q;2,0,0,300,P");
  }
}

// Fares totalling -1050 leave no divisor: that card gets nothing and one line on stderr names
// it; the next card is settled as usual.
TEST(Transfer_Process, GroupWithoutDivisorCreditsNothing) {
  for (const Build& build : BUILDS) {
    SCOPED_TRACE(build.name);
    Gains gains = build.settle("1,1,0,500,D0\n2,0,0,-999,D0\n3,0,0,-551,D0\n4,0,0,500,Z\n");
    EXPECT_EQ(gains.bus, 0);
    EXPECT_EQ(gains.metro, 161);
    EXPECT_EQ(Line_Count(gains.err), 1) << gains.err;
    EXPECT_NE(gains.err.find("\"D0\""), std::string::npos) << gains.err;
  }
}

TEST(Transfer_Process, CalculateReportsAMissingDivisor) {
  Arr table = {{1, 1, 500}, {2, 0, -1550}};
  int64_t bus = 7, metro = 8;
  EXPECT_EQ(calculate(table, &bus, &metro), NO_DIVISOR);
  EXPECT_EQ(bus, 7);
  EXPECT_EQ(metro, 8);
  table[1].fee = -1549;  // divisor 1: -1049 * 500 gives -524500, and -524500 + 0.5 truncates up
  EXPECT_EQ(calculate(table, &bus, &metro), CALCULATED);
  EXPECT_EQ(bus, 7 - 524499);
  EXPECT_EQ(metro, 8 + 1049 * 1049);
}

// A read-back count other than what extraction wrote means lost records: the run stops.
TEST(Transfer_Process, StopsWhenTheFileHoldsOtherThanWasWritten) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("trans_history.txt", "1,1,0,1050,A\n2,0,0,150,A\n");
  Counts.transfer_records = 3;
  EXPECT_ANY_THROW(Transfer_Process());
}

struct Sort_Case {
  const char* name;
  Arr rows;
  Arr sorted;
};

// Rows are (tag, mode, fee); the fee tells rows of equal tags apart.
const Sort_Case SORT_CASES[] = {
    {"Empty", {}, {}},
    {"OneRow", {{5, 1, 10}}, {{5, 1, 10}}},
    {"DistinctTags", {{3, 0, 30}, {-1, 1, 10}, {2, 0, 20}}, {{-1, 1, 10}, {2, 0, 20}, {3, 0, 30}}},
    {"EqualTagsExample",
     {{2, 1, 1050}, {2, 0, 150}, {1, 0, 100}},
     {{1, 0, 100}, {2, 0, 150}, {2, 1, 1050}}},
    // Not stable: the two rows of tag 2 end in the reverse of their file order.
    {"EqualTagsSwapped",
     {{3, 0, 1}, {2, 0, 2}, {2, 0, 3}, {1, 0, 4}},
     {{1, 0, 4}, {2, 0, 3}, {2, 0, 2}, {3, 0, 1}}},
    {"AllEqual", {{7, 0, 1}, {7, 1, 2}, {7, 0, 3}}, {{7, 0, 1}, {7, 1, 2}, {7, 0, 3}}},
    {"AlreadyAscending", {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}},
    {"Extremes",
     {{INT32_MAX, 0, 1}, {INT32_MIN, 0, 2}, {0, 0, 3}},
     {{INT32_MIN, 0, 2}, {0, 0, 3}, {INT32_MAX, 0, 1}}},
};

// Returns the rows as (tag,mode,fee) groups.
std::string Rows_Text(const Arr& rows) {
  std::ostringstream text;
  for (const Arr_Row& r : rows) text << '(' << r.tag << ',' << r.mode << ',' << r.fee << ')';
  return text.str();
}

TEST(Sort_Group, OrdersAsTheExchangeSort) {
  for (const Sort_Case& c : SORT_CASES) {
    SCOPED_TRACE(c.name);
    Arr fast = c.rows;
    Sort_Group(&fast);
    EXPECT_EQ(Rows_Text(fast), Rows_Text(c.sorted));
    Arr literal = c.rows;
    Literal_Sort(&literal);
    EXPECT_EQ(Rows_Text(literal), Rows_Text(c.sorted));
  }
}

// Returns the next number of a splitmix64 sequence.
uint64_t Next_Random(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Random tables, most with many equal tags, some with distinct tags only.
TEST(Sort_Group, MatchesTheExchangeSortOnRandomTables) {
  uint64_t state = 20240601;
  for (int round = 0; round < 3000; ++round) {
    size_t n = Next_Random(&state) % 40;
    int tag_range = round % 4 == 0 ? 1000000 : 1 + static_cast<int>(Next_Random(&state) % 6);
    Arr rows;
    for (size_t i = 0; i < n; ++i) {
      int32_t tag = static_cast<int32_t>(Next_Random(&state) % tag_range) - tag_range / 2;
      rows.push_back({tag, static_cast<int32_t>(Next_Random(&state) % 2), static_cast<int32_t>(i)});
    }
    Arr fast = rows;
    Sort_Group(&fast);
    Arr literal = rows;
    Literal_Sort(&literal);
    ASSERT_EQ(Rows_Text(fast), Rows_Text(literal))
        << "round " << round << " rows " << Rows_Text(rows);
  }
}

}  // namespace
