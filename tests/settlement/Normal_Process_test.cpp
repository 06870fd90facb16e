// SPDX-License-Identifier: Apache-2.0
// The ordinary fare totals: Normal_Bus_Process over list B and Normal_Metro_Process over lists M1
// to M5, in-process on lists filled directly.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Node_Pool.h"
#include "settlement/Normal_Bus_Process.h"
#include "settlement/Normal_Metro_Process.h"
#include "support/Test_Records.h"
#include "support/Test_Support.h"

namespace {

// Appends one record per fee to payment list i (0 = B, 1 to 5 = M1 to M5), with the given mode.
void Fill(int i, const std::vector<int32_t>& fees, int8_t mode) {
  // Tags restart at 1 on each call, so a list filled by one call is in ascending tag order.
  int tag = 0;
  for (int32_t fee : fees) {
    History_Node* node = New_Node();
    Append(Payment_Tailer(i), node);
    node->tag = ++tag;
    node->mode = mode;
    node->code = 0;
    Set_Fee(node, fee);
    // Every record is on the same card. The ordinary sums go by list, so the card makes no
    // difference to them.
    Set_Card_Id(node, "C", std::strlen("C"));
  }
}

struct Sum_Case {
  const char* name;
  // Lists left out of the braces are value-initialized to empty vectors, so {} means six empty
  // lists and {{1}} a single bus fee.
  std::vector<int32_t> fees[PAYMENT_FILE_COUNT];  // B, M1 to M5
  bool modes_swapped;  // bus records carry mode 0 and metro records mode 1
  int64_t bus_before;
  int64_t metro_before;
  int64_t bus_after;
  int64_t metro_after;
};

// The large cases go past 32 bits: three fees of 999999999 give 2999999997, and five of INT32_MAX
// give 10737418235. On the negative side, twice INT32_MIN and -1 give -4294967297.
const Sum_Case SUM_CASES[] = {
    {"all lists empty", {}, false, 0, 0, 0, 0},
    {"bus 1050, 1050, 450", {{1050, 1050, 450}}, false, 0, 0, 2550, 0},
    {"metro across lists, some empty",
     {{}, {1250}, {}, {1350, 1250}, {}, {0}},
     false,
     0,
     0,
     0,
     3850},
    {"the list decides, not the mode",
     {{700, 350}, {300}, {}, {}, {}, {25}},
     true,
     0,
     0,
     1050,
     325},
    {"a negative fee lowers the sum", {{1050, -100}, {-100}}, false, 0, 0, 950, -100},
    {"totals are added to, not overwritten",
     {{1050}, {}, {}, {}, {200}},
     false,
     100,
     100,
     1150,
     300},
    {"empty lists leave earlier totals alone", {}, false, 100, -7, 100, -7},
    {"sums beyond 2^31",
     {{999999999, 999999999, 999999999},
      {INT32_MAX},
      {INT32_MAX},
      {INT32_MAX},
      {INT32_MAX},
      {INT32_MAX}},
     false,
     0,
     0,
     2999999997LL,
     10737418235LL},
    {"sums below -2^31",
     {{INT32_MIN, INT32_MIN}, {INT32_MIN}, {}, {}, {}, {INT32_MIN, -1}},
     false,
     0,
     0,
     -4294967296LL,
     -4294967297LL},
    {"a total already beyond 32 bits grows", {{1}}, false, 5000000000LL, 0, 5000000001LL, 0},
};

TEST(NormalProcess, OrdinarySums) {
  for (const Sum_Case& c : SUM_CASES) {
    SCOPED_TRACE(c.name);
    // The lists and totals are global, so without the reset the records of the previous case would
    // be summed again.
    Reset_Batch();
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      // The inequality works as an exclusive or: bus gets mode 1 and metro 0, and modes_swapped
      // turns both round.
      int8_t mode = (i == BUS_LIST) != c.modes_swapped ? 1 : 0;
      Fill(i, c.fees[i], mode);
    }
    // The lists are kept as text so that the check after the sums can show that summing leaves
    // every record and its order as they were.
    std::string before[PAYMENT_FILE_COUNT];
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      before[i] = List_Text(Payment_Header(i), Payment_Tailer(i));
    }
    // Set after Reset_Batch, which puts both totals back to 0.
    Total_bus_fee = c.bus_before;
    Total_metro_fee = c.metro_before;
    Normal_Bus_Process(&Total_bus_fee);
    Normal_Metro_Process(&Total_metro_fee);
    EXPECT_EQ(Total_bus_fee, c.bus_after);
    EXPECT_EQ(Total_metro_fee, c.metro_after);
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      EXPECT_EQ(List_Text(Payment_Header(i), Payment_Tailer(i)), before[i]) << "list " << i;
    }
  }
}

// The pool's sums, on lists recorded in runs of one or two records, match the table and the
// counts of one thread.
TEST(NormalProcess, OrdinarySumsOnThePool) {
  for (const Sum_Case& c : SUM_CASES) {
    // Filled by the first round, with one thread and pieces of 1, and compared in every later
    // round of the same case. The thread count of 1 must therefore stay first in the loop.
    std::string counts_of_one;
    for (int threads : {1, 2, 4}) {
      for (size_t piece : {1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", threads " << threads << ", piece " << piece);
        // This has to clear Counts as well as the lists, or the counts would grow from round to
        // round and no longer match the first.
        Reset_Batch();
        for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Fill(i, c.fees[i], i == BUS_LIST ? 1 : 0);
        // Recorded as the loader records them, once every list is built, so that the sums take
        // the pool.
        for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
          // The same piece value sets the length of the recorded runs and, below, the piece limit.
          Set_List_Runs(Payment_Header(i), List_Runs(Payment_Header(i), Payment_Tailer(i), piece));
        }
        Total_bus_fee = c.bus_before;
        Total_metro_fee = c.metro_before;
        Set_Thread_Count(threads);
        Set_Piece_Limit(piece);
        Normal_Bus_Process(&Total_bus_fee);
        Normal_Metro_Process(&Total_metro_fee);
        // Both settings outlast this round, so they are put back before the checks. The EXPECT
        // checks do not leave the loop body, so each round gets this far.
        Set_Piece_Limit(0);
        Set_Thread_Count(Hardware_Threads());
        EXPECT_EQ(Total_bus_fee, c.bus_after);
        EXPECT_EQ(Total_metro_fee, c.metro_after);
        // The separators keep neighbouring figures apart: 1/23 and 12/3 would otherwise read the
        // same. They also mean the text is never empty, so the test for an empty counts_of_one
        // holds only in the first round.
        std::ostringstream text;
        text << Counts.ordinary_bus_records << '/' << Counts.ordinary_bus_won << '/'
             << Counts.ordinary_metro_records << '/' << Counts.ordinary_metro_won;
        for (int line = 0; line < 5; ++line) {
          text << ' ' << Counts.metro_line_records[line] << '/' << Counts.metro_line_won[line];
        }
        std::string counts = text.str();
        if (counts_of_one.empty()) counts_of_one = counts;
        EXPECT_EQ(counts, counts_of_one);
      }
    }
  }
}

TEST(NormalProcess, AddsToTheTotalItIsGiven) {
  Reset_Batch();
  Fill(BUS_LIST, {1000, 50}, 1);
  Fill(3, {300}, 0);
  // Local totals are passed here, so the result has to go through the pointer: 7 + 1050 = 1057 and
  // -3 + 300 = 297. The global totals must stay at 0.
  int64_t bus = 7;
  int64_t metro = -3;
  Normal_Bus_Process(&bus);
  Normal_Metro_Process(&metro);
  EXPECT_EQ(bus, 1057);
  EXPECT_EQ(metro, 297);
  EXPECT_EQ(Total_bus_fee, 0);
  EXPECT_EQ(Total_metro_fee, 0);
}

// A sum past either end of the 64-bit range ends the run, one that reaches an end does not: as
// one piece on one thread, and on the pool with the lists recorded in runs of one record.
TEST(NormalProcess, TotalLeavingThe64BitRangeEndsTheRun) {
  for (int threads : {1, 2, 4}) {
    for (int64_t past : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", past the end by " << past);
      Reset_Batch();
      Fill(BUS_LIST, {5, 6}, 1);
      Fill(1, {-5, -6}, 0);
      if (threads > 1) {
        for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
          Set_List_Runs(Payment_Header(i), List_Runs(Payment_Header(i), Payment_Tailer(i), 1));
        }
        Set_Piece_Limit(1);
      }
      Set_Thread_Count(threads);
      int64_t bus = INT64_MAX - 11 + past;
      int64_t metro = INT64_MIN + 11 - past;
      std::string bus_failure, metro_failure;
      try {
        Normal_Bus_Process(&bus);
      } catch (const Run_Failure& failure) {
        bus_failure = failure.what();
      }
      try {
        Normal_Metro_Process(&metro);
      } catch (const Run_Failure& failure) {
        metro_failure = failure.what();
      }
      Set_Piece_Limit(0);
      Set_Thread_Count(Hardware_Threads());
      const std::string expected =
          past != 0 ? "a fare total leaves the 64-bit range; no result is written" : "";
      EXPECT_EQ(bus_failure, expected);
      EXPECT_EQ(metro_failure, expected);
      if (past == 0) {
        EXPECT_EQ(bus, INT64_MAX);
        EXPECT_EQ(metro, INT64_MIN);
      }
    }
  }
}

}  // namespace
