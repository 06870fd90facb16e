// SPDX-License-Identifier: Apache-2.0
// The fast build of transfer extraction and settlement against the literal build, on generated
// batches: every byte of "trans_history.txt", the records left in every list, list T and both
// totals must agree, at every thread count and piece size of the table below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include "Literal_Batch.h"
#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "intake/HistoryData_Reader_Manager.h"
#include "records/History_List.h"
#include "settlement/Normal_Bus_Process.h"
#include "settlement/Normal_Metro_Process.h"
#include "settlement/Transfer_Process.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

constexpr int SEEDS = 400;

// Returns SEEDS, or fewer when FARE_DIFFERENTIAL_SEEDS says so: under ThreadSanitizer the literal
// build's quadratic extraction of the largest batches takes minutes.
int Seeds() {
  const char* seeds = std::getenv("FARE_DIFFERENTIAL_SEEDS");
  return seeds != nullptr && std::atoi(seeds) > 0 ? std::min(std::atoi(seeds), SEEDS) : SEEDS;
}

// How the fast build is run: on `threads` threads (0: the pool's default, every hardware thread)
// with pieces of at most `piece_limit` bytes or records (0: the normal size), on every seed that
// seed_step divides. Pieces of 3 cut even a batch of a few lines into many pieces, and into pieces
// shorter than a line; 64 ends pieces in the middle of lines. Every thread count must give what one
// thread gives, whatever the pieces.
struct Pool_Setting {
  int threads;
  size_t piece_limit;
  int seed_step;
};
// The first setting is the program's own default and runs on every seed.
const Pool_Setting POOL_SETTINGS[] = {
    {0, 0, 1}, {1, 0, 4}, {2, 0, 4},  {4, 0, 4},  {1, 3, 4},
    {2, 3, 4}, {4, 3, 4}, {1, 64, 8}, {2, 64, 8}, {4, 64, 8},
};

// A splitmix64 sequence: the same seed gives the same batch on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Returns the next 64 random bits.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns a number from 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Returns true with the given chance in percent.
  bool Percent(int chance) { return Below(100) < chance; }

 private:
  uint64_t state_;
};

// Fees on and around every band edge, and the extremes of a four-character fee.
const int EDGE_FEES[] = {-999, -300, -1,  0,    1,    2,    150,  199,
                         200,  201,  202, 1048, 1049, 1050, 1051, 9999};
const char* const DELIMITER_RUNS[] = {",", ",", ",", " ", "\t", ", ", ",,", " \t ", ",\t", "  "};

// The records of card Z0 in B, M1 and M2: its fares total -1050. Each starts a new line.
const char* const NO_DIVISOR_CARD[3] = {"\n5,1,0,500,Z0\n", "\n6,0,0,-999,Z0\n",
                                        "\n7,0,0,-551,Z0\n"};

// Returns a card id: shared ones (one hot card gets many records), and ids that differ only in
// case or in leading zeros, and ids of the full nine characters.
std::string Card_Id(Random* r, int cards) {
  int k = r->Percent(15) ? 0 : r->Below(cards);
  int form = r->Below(100);
  if (form < 11) {
    std::string id = form < 5 ? "c" : form < 8 ? "00" : "";
    return id += std::to_string(k);
  }
  if (form < 13) {
    std::string id = "CARD";
    return id += std::to_string(10000 + k % 90000);
  }
  std::string id = "C";
  return id += std::to_string(k);
}

// Returns one payment file of n records for list `list`.
std::string Payment_File(Random* r, int list, int n, int cards, int trigger_chance) {
  std::string text;
  int tag = r->Below(50) - 10;
  for (int i = 0; i < n; ++i) {
    if (r->Percent(2)) text += r->Percent(50) ? "\n" : " ,\t\n";  // blank lines are skipped
    tag += r->Below(3);                                           // 0: an equal tag
    int this_tag = r->Percent(4) ? 9 : r->Percent(3) ? r->Below(41) - 20 : tag;
    int mode = list == BUS_LIST ? 1 : 0;
    if (r->Percent(10)) mode = r->Percent(10) ? -1 : r->Below(10);
    int fee = 1050;
    if (r->Percent(trigger_chance)) fee = EDGE_FEES[r->Below(std::size(EDGE_FEES))];
    if (r->Percent(10)) fee = r->Below(11000) - 999;
    std::string fields[5] = {std::to_string(this_tag), std::to_string(mode),
                             std::to_string(r->Below(10)), std::to_string(fee), Card_Id(r, cards)};
    if (r->Percent(5)) text += DELIMITER_RUNS[r->Below(std::size(DELIMITER_RUNS))];
    for (int f = 0; f < 5; ++f) {
      if (f > 0) text += DELIMITER_RUNS[r->Below(std::size(DELIMITER_RUNS))];
      text += fields[f];
    }
    if (r->Percent(3)) text += ",X9";  // a sixth field is ignored
    if (r->Percent(3)) text += " \t";
    bool last = i + 1 == n;
    if (last && r->Percent(30)) break;  // no final line end
    // A carriage return before the line feed becomes part of the card id.
    text += r->Percent(3) && fields[4].size() < 9 ? "\r\n" : "\n";
  }
  return text;
}

// Writes the six payment files of one generated batch into the working directory.
void Write_Batch(uint64_t seed) {
  Random r(seed * 0x2545F4914F6CDD1Dull + 1);
  int records;
  if (seed % 200 == 0) {
    records = 100000 + r.Below(20000);  // past 2^16 records: three digits of the radix sort
  } else if (seed % 20 == 0) {
    records = 2000 + r.Below(6000);
  } else if (seed % 5 == 0) {
    records = 200 + r.Below(400);
  } else {
    records = r.Below(60);
  }
  int cards = 1 + records / (1 + r.Below(8));
  int trigger_chance = 5 + r.Below(40);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    int n = r.Percent(15) ? 0 : r.Below(2 * records / PAYMENT_FILE_COUNT + 1);
    std::string text = Payment_File(&r, i, n, cards, trigger_chance);
    // Now and then a card whose fares total -1050, which leaves no divisor.
    if (seed % 7 == 3 && i < 3) text += NO_DIVISOR_CARD[i];
    Write_Text(PAYMENT_FILES[i], text);
  }
}

// What one build made of a batch.
struct Outcome {
  std::string trans_history;
  std::string lists[PAYMENT_FILE_COUNT];
  std::string transfer_list;
  int64_t bus = 0;
  int64_t metro = 0;
  int no_divisor_lines = 0;
};

// Returns the number of lines in err that report a group without divisor.
int No_Divisor_Lines(const std::string& err) {
  int lines = 0;
  for (size_t at = err.find("no divisor"); at != std::string::npos;
       at = err.find("no divisor", at + 1)) {
    ++lines;
  }
  return lines;
}

void Keep_Lists(Outcome* out) {
  out->trans_history = Read_Text(TRANS_HISTORY_FILE);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    out->lists[i] = List_Text(Payment_Header(i), Payment_Tailer(i));
  }
  out->transfer_list = List_Text(T_header, T_tailer);
}

// Runs the batch steps after the wait with the fast build. Returns false when it stopped.
bool Run_Fast(uint64_t seed, Outcome* out) {
  Reset_Batch();
  try {
    HistoryData_Reader_Interface();
    HistoryData_Reader_Manager();
    Normal_Bus_Process(&Total_bus_fee);
    Normal_Metro_Process(&Total_metro_fee);
    testing::internal::CaptureStderr();
    try {
      Transfer_Process();
    } catch (...) {
      testing::internal::GetCapturedStderr();
      throw;
    }
    out->no_divisor_lines = No_Divisor_Lines(testing::internal::GetCapturedStderr());
  } catch (const std::exception& e) {
    ADD_FAILURE() << "seed " << seed << ": the fast build stopped: " << e.what();
    return false;
  }
  Keep_Lists(out);
  out->bus = Total_bus_fee;
  out->metro = Total_metro_fee;
  return true;
}

// The same batch with the literal build of extraction and settlement.
bool Run_Literal(uint64_t seed, Outcome* out) {
  Reset_Batch();
  HistoryData_Reader_Interface();
  if (!Literal_Extraction()) {
    ADD_FAILURE() << "seed " << seed << ": the literal extraction failed";
    return false;
  }
  Normal_Bus_Process(&out->bus);
  Normal_Metro_Process(&out->metro);
  testing::internal::CaptureStderr();
  bool settled = Literal_Settlement(&out->bus, &out->metro);
  out->no_divisor_lines = No_Divisor_Lines(testing::internal::GetCapturedStderr());
  if (!settled) {
    ADD_FAILURE() << "seed " << seed << ": the literal settlement failed";
    return false;
  }
  Keep_Lists(out);
  return true;
}

// Returns "" when fast and literal are equal, else the 1-based number of the first item (items
// end at separator) that differs and both versions of it.
std::string First_Difference(const std::string& fast, const std::string& literal, char separator) {
  if (fast == literal) return "";
  size_t a = 0, b = 0;
  for (int item = 1;; ++item) {
    size_t a_end = fast.find(separator, a);
    size_t b_end = literal.find(separator, b);
    std::string x = a > fast.size() ? "<none>" : fast.substr(a, a_end - a);
    std::string y = b > literal.size() ? "<none>" : literal.substr(b, b_end - b);
    if (x != y || a_end == std::string::npos || b_end == std::string::npos) {
      return "line " + std::to_string(item) + ": fast \"" + x + "\", literal \"" + y + "\"";
    }
    a = a_end + 1;
    b = b_end + 1;
  }
}

// Checks every part of fast against literal; setting names the fast build's pool setting.
void Expect_Same_Outcome(uint64_t seed, const std::string& setting, const Outcome& fast,
                         const Outcome& literal) {
  std::string diff = First_Difference(fast.trans_history, literal.trans_history, '\n');
  EXPECT_EQ(diff, "") << "seed " << seed << setting << ": trans_history.txt differs at " << diff;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    diff = First_Difference(fast.lists[i], literal.lists[i], ';');
    EXPECT_EQ(diff, "") << "seed " << seed << setting << ": the list of " << PAYMENT_FILES[i]
                        << " differs at record " << diff;
  }
  diff = First_Difference(fast.transfer_list, literal.transfer_list, ';');
  EXPECT_EQ(diff, "") << "seed " << seed << setting << ": list T differs at record " << diff;
  EXPECT_EQ(fast.bus, literal.bus) << "seed " << seed << setting << ": bus total";
  EXPECT_EQ(fast.metro, literal.metro) << "seed " << seed << setting << ": metro total";
  EXPECT_EQ(fast.no_divisor_lines, literal.no_divisor_lines) << "seed " << seed << setting;
}

// Returns how setting is shown in a failure message.
std::string Setting_Name(const Pool_Setting& setting) {
  std::string name =
      setting.threads == 0 ? ", default threads" : ", threads " + std::to_string(setting.threads);
  if (setting.piece_limit != 0) name += ", pieces of " + std::to_string(setting.piece_limit);
  return name;
}

// Runs the fast build of seed's batch with setting and checks it against literal.
void Check_Setting(uint64_t seed, const Pool_Setting& setting, const Outcome& literal) {
  Thread_Count_Swap threads(setting.threads == 0 ? Hardware_Threads() : setting.threads);
  Piece_Limit_Swap pieces(setting.piece_limit);
  Outcome fast;
  if (Run_Fast(seed, &fast)) Expect_Same_Outcome(seed, Setting_Name(setting), fast, literal);
}

TEST(Differential, FastBuildMatchesLiteralBuild) {
  int batches_with_transfers = 0;
  const int seeds = Seeds();
  for (uint64_t seed = 1; seed <= static_cast<uint64_t>(seeds) && !HasFailure(); ++seed) {
    Temp_Dir dir;
    Write_Batch(seed);
    // The first setting's run finds no trans_history.txt; the later ones find the last run's.
    Thread_Count_Swap threads(Hardware_Threads());
    Outcome fast, literal;
    if (!Run_Fast(seed, &fast) || !Run_Literal(seed, &literal)) continue;
    batches_with_transfers += !literal.trans_history.empty();
    Expect_Same_Outcome(seed, Setting_Name(POOL_SETTINGS[0]), fast, literal);
    for (size_t k = 1; k < std::size(POOL_SETTINGS) && !HasFailure(); ++k) {
      if (seed % POOL_SETTINGS[k].seed_step == 0) Check_Setting(seed, POOL_SETTINGS[k], literal);
    }
    // One seed's report is enough to start from: the loop ends at the first failure.
  }
  // The generator must actually produce transfer cards for the comparison to mean anything.
  if (!HasFailure()) {
    EXPECT_GT(batches_with_transfers, seeds / 2);
  }
}

}  // namespace
