// SPDX-License-Identifier: Apache-2.0
// Transfer settlement on the worker pool, on lists cut into many tasks on several threads, against
// the whole list taken as one piece on one thread: the same totals, counts, card histogram,
// ledger, stderr and failure.
#include "settlement/Parallel_Settle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "settlement/Transfer_Groups.h"
#include "settlement/Transfer_Process.h"
#include "support/Test_Records.h"
#include "support/Test_Support.h"

namespace {

// Everything a settlement leaves behind that a report or the result files could show.
struct Outcome {
  int64_t bus = 0;
  int64_t metro = 0;
  std::string counts;  // the transfer counts and the card histogram
  std::string ledger;  // one line per group
  std::string err;
  std::string failure;  // the Run_Failure message, empty when the step succeeded
};

std::string Counts_Text() {
  std::ostringstream text;
  text << Counts.transfer_paid_won << ' ' << Counts.transfer_bus_won << ' '
       << Counts.transfer_metro_won << " |";
  for (long long cards : Counts.cards_by_records) text << ' ' << cards;
  for (const auto& [records, cards] : Counts.large_cards_by_records) {
    text << ' ' << records << ':' << cards;
  }
  return text.str();
}

std::string Ledger_Text(const std::vector<Group_Figures>& ledger) {
  std::ostringstream text;
  for (const Group_Figures& g : ledger) {
    text << g.card_id << ' ' << g.records << ' ' << g.paid_won << ' ' << g.bus_won << ' '
         << g.metro_won << '\n';
  }
  return text.str();
}

// Puts the thread count and the piece limit back and fills *o with what settling left.
void Take_Results(Outcome* o, const std::vector<Group_Figures>& ledger) {
  Set_Piece_Limit(0);
  Set_Thread_Count(Hardware_Threads());
  Group_Ledger = nullptr;
  o->bus = Total_bus_fee;
  o->metro = Total_metro_fee;
  o->counts = Counts_Text();
  o->ledger = Ledger_Text(ledger);
}

// What the transfer figures hold before settlement: the two fare totals and the Won credited to
// each operator by transfers.
struct Figures_Before {
  int64_t bus = 0;
  int64_t metro = 0;
  int64_t bus_won = 0;
  int64_t metro_won = 0;
};

// Settles file as "trans_history.txt" with the figures starting as before says, on `threads`
// threads with pieces of at most `piece` records.
Outcome Settle(const std::string& file, int threads, size_t piece, const Figures_Before& before) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("trans_history.txt", file);
  long long lines = 0;
  for (char c : file) lines += c == '\n';
  Counts.transfer_records = lines;  // as extraction would have set it
  Counts.transfer_bus_won = before.bus_won;
  Counts.transfer_metro_won = before.metro_won;
  Total_bus_fee = before.bus;
  Total_metro_fee = before.metro;
  std::vector<Group_Figures> ledger;
  Group_Ledger = &ledger;
  Set_Thread_Count(threads);
  Set_Piece_Limit(piece);
  Outcome o;
  testing::internal::CaptureStderr();
  try {
    Transfer_Process();
  } catch (const Run_Failure& failure) {
    o.failure = failure.what();
  }
  o.err = testing::internal::GetCapturedStderr();
  Take_Results(&o, ledger);
  return o;
}

// Settles file with the totals starting at bus_before and metro_before.
Outcome Settle(const std::string& file, int threads, size_t piece, int64_t bus_before = 0,
               int64_t metro_before = 0) {
  return Settle(file, threads, piece, Figures_Before{bus_before, metro_before, 0, 0});
}

// Settles file at 2 and 4 threads with each piece limit and expects what 1 thread gives.
void Expect_Same_At_Every_Count(const std::string& file, const std::vector<size_t>& pieces,
                                const Figures_Before& before) {
  Outcome one = Settle(file, 1, 0, before);
  for (size_t piece : pieces) {
    for (int threads : {2, 4}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", threads " + std::to_string(threads));
      Outcome many = Settle(file, threads, piece, before);
      EXPECT_EQ(many.failure, one.failure);
      EXPECT_EQ(many.bus, one.bus);
      EXPECT_EQ(many.metro, one.metro);
      EXPECT_EQ(many.counts, one.counts);
      EXPECT_EQ(many.ledger, one.ledger);
      EXPECT_EQ(many.err, one.err);
    }
  }
}

void Expect_Same_At_Every_Count(const std::string& file, const std::vector<size_t>& pieces,
                                int64_t bus_before = 0, int64_t metro_before = 0) {
  Expect_Same_At_Every_Count(file, pieces, Figures_Before{bus_before, metro_before, 0, 0});
}

// Returns the next number of a splitmix64 sequence.
uint64_t Next_Random(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string Line(int64_t tag, int mode, int64_t fee, const std::string& card) {
  std::ostringstream line;
  line << tag << ',' << mode << ",0," << fee << ',' << card << '\n';
  return line.str();
}

// A seeded list T: cards of 1 to 6 records, now and then one of 20 to 40, with few distinct tags
// (so that equal tags are common), modes 0, 1 and 2, and fees from -500 to 2999. Card ids repeat
// after a while, so that one card can form two groups. Then, at a place set by the seed, one card
// of `huge` records and one whose fares total -1050.
std::string Seeded_List(uint64_t seed, int cards, int huge) {
  uint64_t state = seed;
  std::string file;
  int huge_at = static_cast<int>(Next_Random(&state) % static_cast<uint64_t>(cards));
  for (int c = 0; c < cards; ++c) {
    std::string card = "K";
    card += std::to_string(c % 97);
    if (c == huge_at) {
      for (int i = 0; i < huge; ++i) {
        file += Line(static_cast<int64_t>(Next_Random(&state) % 50), i % 2, 100 + i, "HUGE");
      }
      file += Line(1, 1, 500, "NODIV") + Line(2, 0, -999, "NODIV") + Line(3, 0, -551, "NODIV");
    }
    uint64_t size = 1 + Next_Random(&state) % 6;
    if (Next_Random(&state) % 20 == 0) size = 20 + Next_Random(&state) % 21;
    for (uint64_t i = 0; i < size; ++i) {
      file += Line(static_cast<int64_t>(Next_Random(&state) % 8),
                   static_cast<int>(Next_Random(&state) % 5 % 3),
                   static_cast<int64_t>(Next_Random(&state) % 3500) - 500, card);
    }
  }
  return file;
}

struct Seeded_Case {
  const char* name;
  uint64_t seed;
  int cards;
  int huge;  // records of the one huge card
  std::vector<size_t> pieces;
};

const Seeded_Case SEEDED_CASES[] = {
    {"ManySmallTasks", 1, 300, 70, {1, 3, 7}},
    {"HugeGroupAcrossManyRuns", 2, 120, 5000, {5, 64}},
    {"FewTasks", 3, 400, 100, {500, 4096}},
};

TEST(Parallel_Settle, ManyTasksGiveWhatOnePieceGives) {
  for (const Seeded_Case& c : SEEDED_CASES) {
    SCOPED_TRACE(c.name);
    std::string file = Seeded_List(c.seed, c.cards, c.huge);
    // The list holds what the comparison is about: a card without divisor and a huge card.
    Outcome one = Settle(file, 1, 0);
    ASSERT_EQ(one.failure, "");
    EXPECT_NE(one.err.find("\"NODIV\""), std::string::npos) << one.err;
    std::string huge_line = "HUGE ";
    huge_line += std::to_string(c.huge);
    EXPECT_NE(one.ledger.find(huge_line + " "), std::string::npos) << one.ledger;
    Expect_Same_At_Every_Count(file, c.pieces);
  }
}

// One bus card each: a large positive share, and a large negative one.
const std::string UP = Line(10, 1, 2000000000, "UP");
const std::string DOWN = Line(11, 1, -2000000000, "DOWN");
// n metro cards of one record, each its own group.
std::string Small_Cards(int n, int first_tag) {
  std::string file;
  for (int i = 0; i < n; ++i) file += Line(first_tag + i, 0, 300 + i, std::string(1, 'a' + i));
  return file;
}

// What one record of UP or DOWN adds to a total of 0.
int64_t Gain_Of(const std::string& file) { return Settle(file, 1, 0).bus; }

struct Overflow_Case {
  const char* name;
  std::string file;
  int64_t bus_before;
  const char* failure;  // the message at 1 thread; empty when the step settles
};

TEST(Parallel_Settle, OverflowsFailAsInOnePiece) {
  const int64_t up = Gain_Of(UP);
  const int64_t down = Gain_Of(DOWN);
  ASSERT_GT(up, 1000000000);
  ASSERT_LT(down, -1000000000);
  const std::string total_fails = "a fare total leaves the 64-bit range; no result is written";
  const Overflow_Case cases[] = {
      // UP passes INT64_MAX; DOWN would bring the total back.
      {"LeavesAndComesBack", Small_Cards(5, 100) + UP + DOWN + Small_Cards(3, 200),
       INT64_MAX - up / 2, total_fails.c_str()},
      {"LeavesBelow", Small_Cards(6, 100) + DOWN + UP + Small_Cards(2, 200), INT64_MIN - down / 2,
       total_fails.c_str()},
      // UP reaches INT64_MAX exactly, and DOWN takes the total back down: no failure.
      {"ExactlyAtTheTop", Small_Cards(5, 100) + UP + DOWN, INT64_MAX - up, ""},
      {"ExactlyAtTheBottom", Small_Cards(5, 100) + DOWN + UP, INT64_MIN - down, ""},
  };
  for (const Overflow_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome one = Settle(c.file, 1, 0, c.bus_before);
    EXPECT_EQ(one.failure, c.failure);
    if (one.failure.empty()) {
      EXPECT_EQ(one.bus, c.bus_before + up + down);
    }
    Expect_Same_At_Every_Count(c.file, {1, 2, 4, 1000}, c.bus_before);
  }
}

// Metro cards of one record: a large positive share, and a large negative one.
const std::string UP_METRO = Line(12, 0, 2000000000, "UPM");
const std::string DOWN_METRO = Line(13, 0, -2000000000, "DOWNM");

// Each of the four figures that transfer shares add to (both fare totals and the Won credited to
// each operator), starting near the top or the bottom of the 64-bit range while the others start
// at 0: a share that takes it past fails the run, one that takes it to the edge does not, at 1
// thread and at every count and cut.
TEST(Parallel_Settle, EachFigureLeavingItsRangeFailsAsInOnePiece) {
  const int64_t up = Gain_Of(UP);
  const int64_t down = Gain_Of(DOWN);
  const int64_t up_metro = Settle(UP_METRO, 1, 0).metro;
  const int64_t down_metro = Settle(DOWN_METRO, 1, 0).metro;
  ASSERT_GT(up_metro, 1000000000);
  ASSERT_LT(down_metro, -1000000000);
  const std::string total_fails = "a fare total leaves the 64-bit range; no result is written";
  struct Figure {
    const char* name;
    int64_t Figures_Before::*start;
    bool bus;
  } const figures[] = {
      {"BusTotal", &Figures_Before::bus, true},
      {"BusTransferWon", &Figures_Before::bus_won, true},
      {"MetroTotal", &Figures_Before::metro, false},
      {"MetroTransferWon", &Figures_Before::metro_won, false},
  };
  for (const Figure& f : figures) {
    const std::string& gain = f.bus ? UP : UP_METRO;
    const std::string& loss = f.bus ? DOWN : DOWN_METRO;
    int64_t g = f.bus ? up : up_metro;
    int64_t l = f.bus ? down : down_metro;
    struct Case {
      const char* name;
      std::string file;
      int64_t start;
      bool fails;
    } const cases[] = {
        {"PastTheTop", Small_Cards(5, 100) + gain + loss + Small_Cards(3, 200), INT64_MAX - g / 2,
         true},
        {"PastTheBottom", Small_Cards(6, 100) + loss + gain + Small_Cards(2, 200),
         INT64_MIN - l / 2, true},
        {"ToTheTop", Small_Cards(5, 100) + gain + loss, INT64_MAX - g, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << f.name << " " << c.name);
      Figures_Before before;
      before.*f.start = c.start;
      // The small cards are metro cards: the metro figures at the top start below by their Won.
      if (!f.bus && !c.fails) before.*f.start -= Settle(Small_Cards(5, 100), 1, 0).metro;
      Outcome one = Settle(c.file, 1, 0, before);
      EXPECT_EQ(one.failure, c.fails ? total_fails : "");
      Expect_Same_At_Every_Count(c.file, {1, 2, 4, 1000}, before);
    }
  }
}

// Appends a record of card to list T.
void Append_T(int32_t tag, int8_t mode, int32_t fee, const char* card) {
  History_Node* node = New_Node();
  Append(T_tailer, node);
  node->tag = tag;
  node->mode = mode;
  node->code = 0;
  Set_Fee(node, fee);
  Set_Card_Id(node, card, std::strlen(card));
}

// Settles list T as it stands on `threads` threads in pieces of `piece` records, the totals
// starting at bus_before and metro_before.
Outcome Settle_List(int threads, size_t piece, int64_t bus_before, int64_t metro_before) {
  Total_bus_fee = bus_before;
  Total_metro_fee = metro_before;
  Counts = Batch_Counts{};
  std::vector<Group_Figures> ledger;
  Group_Ledger = &ledger;
  Outcome o;
  Set_Piece_Limit(piece);
  try {
    if (threads == 1) {
      Settle_Groups(Next(T_header), T_tailer);
    } else {
      Set_Thread_Count(threads);
      Parallel_Settle_Groups();
    }
  } catch (const Run_Failure& failure) {
    o.failure = failure.what();
  }
  Take_Results(&o, ledger);
  return o;
}

// A share can leave the 64-bit range only in a group of millions of records: here one whose fares
// total -1049 (divisor 1) and whose cumulative sum climbs past 4.1e6 times INT32_MAX at its one
// bus row. Before it, in an earlier task, a bus card; after it a metro card. Whichever of the
// share and a total overflow comes first in record order names the failure.
TEST(Parallel_Settle, FirstOfShareAndTotalFailureWins) {
  constexpr size_t PIECE = size_t{1} << 16;
  constexpr int32_t CLIMB = 4100000;
  const int64_t up = Gain_Of(UP);  // what UP, or UPM for metro, earns
  Reset_Batch();
  int32_t tag = 0;
  auto small_cards = [&](size_t until) {
    while (static_cast<size_t>(tag) < until) {
      ++tag;
      Append_T(tag, 0, 300, tag % 2 ? "a" : "b");
    }
  };
  small_cards(2 * PIECE + 10);
  Append_T(++tag, 1, 2000000000, "UP");
  small_cards(3 * PIECE);  // the huge card starts a run of its own
  for (int32_t i = 1; i <= CLIMB; ++i) Append_T(++tag, i == CLIMB ? 1 : 2, INT32_MAX, "BIG");
  for (int32_t i = 1; i <= CLIMB; ++i) Append_T(++tag, 2, INT32_MIN, "BIG");
  Append_T(++tag, 2, CLIMB - 1049, "BIG");
  Append_T(++tag, 0, 2000000000, "UPM");
  struct Case {
    const char* name;
    int64_t bus_before;
    int64_t metro_before;
    const char* failure;
  } cases[] = {
      {"TotalFirst", INT64_MAX - up / 2, 0,
       "a fare total leaves the 64-bit range; no result is written"},
      {"ShareFirst", 0, INT64_MAX - up / 2,
       "a transfer share leaves the 64-bit range; no result is written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome one = Settle_List(1, PIECE, c.bus_before, c.metro_before);
    EXPECT_EQ(one.failure, c.failure);
    for (int threads : {2, 4}) {
      SCOPED_TRACE(threads);
      Outcome many = Settle_List(threads, PIECE, c.bus_before, c.metro_before);
      EXPECT_EQ(many.failure, one.failure);
      EXPECT_EQ(many.bus, one.bus);
      EXPECT_EQ(many.metro, one.metro);
      EXPECT_EQ(many.counts, one.counts);
      EXPECT_EQ(many.ledger, one.ledger);
    }
  }
  Release_All_Nodes();
  Reset_Batch();
}

}  // namespace
