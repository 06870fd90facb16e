// SPDX-License-Identifier: Apache-2.0
// The transfer ledger (--ledger FILE), on the real executable: its sums are the report's transfer
// figures on generated batches, a hand-made batch gives exact lines (quoted card ids, a group
// without divisor), and a failed run leaves it empty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

const char HEADER[] =
    "card_id,records,won_paid,won_credited_bus,won_credited_metro,credited_minus_paid\n";

// Returns the report's figure of the line "label: value".
long long Report_Figure(const std::string& report, const std::string& label) {
  size_t at = report.find("\n" + label + ": ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no figure " << label;
    return 0;
  }
  return std::stoll(report.substr(at + label.size() + 3));
}

// The card ids of trans_history.txt in file order, one per run of lines of one card.
std::vector<std::string> Transfer_Groups(const std::string& history) {
  std::vector<std::string> cards;
  std::istringstream lines(history);
  for (std::string line; std::getline(lines, line);) {
    // The card id follows the last comma or space: both line forms are written.
    std::string card = line.substr(line.find_last_of(", ") + 1);
    if (cards.empty() || cards.back() != card) cards.push_back(card);
  }
  return cards;
}

class LedgerSums : public testing::TestWithParam<int> {};

TEST_P(LedgerSums, EqualTheReportsTransferFigures) {
  Temp_Dir dir;
  Run_Result gen = Run_Program(
      FARE_GEN_EXE, {".", "--records", "20000", "--seed", std::to_string(GetParam())}, dir.Path());
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "ledger.csv"}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;

  std::istringstream ledger(Read_Text("ledger.csv"));
  std::string line;
  std::getline(ledger, line);
  EXPECT_EQ(line + "\n", HEADER);
  long long lines = 0, records = 0, paid = 0, bus = 0, metro = 0, difference = 0;
  std::vector<std::string> cards;
  while (std::getline(ledger, line)) {
    std::istringstream fields(line);
    std::string card;
    char comma;
    long long n, p, b, m, d;
    std::getline(fields, card, ',');
    fields >> n >> comma >> p >> comma >> b >> comma >> m >> comma >> d;
    ASSERT_FALSE(fields.fail()) << line;
    EXPECT_EQ(d, b + m - p) << line;
    EXPECT_GT(n, 0) << line;
    cards.push_back(card);
    ++lines;
    records += n;
    paid += p;
    bus += b;
    metro += m;
    difference += d;
  }
  std::string report = Read_Text("Settlement_Report.txt");
  EXPECT_GT(lines, 100);  // the batch has transfers to check
  EXPECT_EQ(lines, Report_Figure(report, "transfer cards"));
  EXPECT_EQ(records, Report_Figure(report, "transfer records"));
  EXPECT_EQ(paid, Report_Figure(report, "transfer Won paid"));
  EXPECT_EQ(bus, Report_Figure(report, "transfer Won credited to bus"));
  EXPECT_EQ(metro, Report_Figure(report, "transfer Won credited to metro"));
  EXPECT_EQ(difference, Report_Figure(report, "transfer Won credited minus paid"));
  EXPECT_EQ(cards, Transfer_Groups(Read_Text(TRANS_HISTORY_FILE)));
}

INSTANTIATE_TEST_SUITE_P(Seeds, LedgerSums, testing::Values(1, 2, 7, 1234));

// Cards A (bus 1050, metro 250), Q"1 (bus 500, metro 1050), R followed by a CR (metro 300 on a
// CR LF line) and N (fares total -1050: no divisor), and the ordinary card B.
const char* const HAND_BATCH[PAYMENT_FILE_COUNT] = {
    "1,1,0,1050,A\n3,1,0,500,Q\"1\n8,1,0,-1350,N\n",
    "2,0,0,250,A\n4,0,0,1050,Q\"1\n5,0,0,300,R\r\n9,0,0,300,N\n6,0,0,1050,B\n",
    "",
    "",
    "",
    "",
};

TEST(Ledger, HandMadeBatchGivesExactLines) {
  Temp_Dir dir;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], HAND_BATCH[i]);
  fs::create_directory("out");
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "out/ledger.csv"}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Groups in the order of trans_history.txt. A: 581 and 719 of 1300 (divisor 2350). Q"1: 298
  // and 924 of 1550 (divisor 2600). R\r: 67 of 300 (divisor 1350). N: no divisor, nothing.
  std::string history = Read_Text(TRANS_HISTORY_FILE);
  ASSERT_EQ(Transfer_Groups(history), (std::vector<std::string>{"Q\"1", "A", "R\r", "N"}))
      << history;
  EXPECT_EQ(Read_Text("out/ledger.csv"), std::string(HEADER) +
                                             "\"Q\"\"1\",2,1550,298,924,-328\n"
                                             "A,2,1300,581,719,0\n"
                                             "\"R\r\",1,300,0,67,-233\n"
                                             "N,2,-1050,0,0,1050\n");
}

// Card ids a spreadsheet would take for a formula get a single quote in front; their figures, and
// an id with = inside, stay as they are.
TEST(Ledger, FormulaLikeCardIdsAreWrittenAsText) {
  Temp_Dir dir;
  const char* const ids[] = {"=1+1", "+1", "-1", "@SUM(A1)", "x=1"};
  std::string bus, metro;
  int tag = 1;
  for (const char* id : ids) {
    bus += std::to_string(tag++) + ",1,0,1050," + id + "\n";
    metro += std::to_string(tag++) + ",0,0,250," + id + "\n";
  }
  Write_Text(PAYMENT_FILES[0], bus);
  Write_Text(PAYMENT_FILES[1], metro);
  for (int i = 2; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], "");
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "ledger.csv"}, dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream ledger(Read_Text("ledger.csv"));
  std::string line;
  std::getline(ledger, line);
  std::set<std::string> lines;
  while (std::getline(ledger, line)) lines.insert(line);
  EXPECT_EQ(lines, (std::set<std::string>{"'=1+1,2,1300,581,719,0", "'+1,2,1300,581,719,0",
                                          "'-1,2,1300,581,719,0", "'@SUM(A1),2,1300,581,719,0",
                                          "x=1,2,1300,581,719,0"}));
  EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), "9,1,2905");
}

TEST(Ledger, AFailedRunLeavesItEmpty) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("ledger.csv", "yesterday's ledger\n");
  fs::create_directory("Total_Bus_Data.txt");  // the bus total cannot be written
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "ledger.csv"}, dir.Path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Read_Text("ledger.csv"), "");
  EXPECT_NE(Read_Text("enable.txt"), "0");
  EXPECT_NE(Read_Text("Settlement_Report.txt").find("and the ledger ledger.csv are left empty"),
            std::string::npos);
}

TEST(Ledger, AFailedLedgerWriteFailsTheRun) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  fs::create_directory("ledgers");
  ASSERT_EQ(mkfifo("ledgers/ledger.csv", 0600), 0);  // opened for writing, it is refused
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "ledgers/ledger.csv"}, dir.Path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("ledgers/ledger.csv: cannot be created"), std::string::npos) << run.err;
  Expect_Results("", "");
  EXPECT_EQ(Read_Text("enable.txt"), "1");
}

// The ledger is part of the day's proof: a directory that does not exist is a usage error before
// the wait, and nothing is done.
TEST(Ledger, AMissingDirectoryIsAUsageErrorBeforeTheWait) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Write_Text("enable.txt", "1");
  const auto before = Directory_State(dir.Path());
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--ledger", "no-such-dir/ledger.csv"}, dir.Path());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "fare-settle: --ledger no-such-dir/ledger.csv: its directory no-such-dir does not "
            "exist; try 'fare-settle --help'\n");
  EXPECT_EQ(Directory_State(dir.Path()), before);
}

}  // namespace
