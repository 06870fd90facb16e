// SPDX-License-Identifier: Apache-2.0
// Transfer extraction on several threads against one thread, with the work cut into pieces as
// small as a few records, on generated batches: the file, the disk writes, the lists left, the
// counts, the released nodes' order and the runs recorded for the next steps must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "intake/HistoryData_Reader_Manager.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Node_Pool.h"
#include "support/Faulty_Disk.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

// A batch: its seed, its records (over the six files) and the share of in-band fees.
struct Batch_Case {
  uint64_t seed;
  int records;
  int band_percent;
};

// Past 8192 records a batch has several buckets; past 2^16 moved lines the file is written in
// several pieces of the output buffer.
const Batch_Case BATCHES[] = {{1, 0, 30},   {2, 1, 100},   {3, 40, 20},    {4, 300, 5},
                              {5, 900, 60}, {6, 3000, 15}, {7, 20000, 25}, {8, 130000, 70}};

// How the pool cuts the work: its threads and the piece limit (0: none).
struct Cut {
  int threads;
  size_t piece_limit;
};
const Cut CUTS[] = {{2, 0}, {4, 0}, {2, 1}, {4, 3}, {2, 7}, {4, 64}};

uint64_t Mix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Writes the six payment files: card ids of one to nine characters shared across the lists,
// fees mostly the base fare, some in or next to a band.
void Write_Batch(const Batch_Case& b) {
  uint64_t state = b.seed;
  const int fees[] = {0, 1, 150, 200, 201, 700, 1049, 1050, -5};
  int cards = 1 + b.records / 3;
  std::string text[PAYMENT_FILE_COUNT];
  for (int i = 0; i < b.records; ++i) {
    int list = static_cast<int>(Mix(&state) % PAYMENT_FILE_COUNT);
    uint64_t card = Mix(&state) % static_cast<uint64_t>(cards);
    std::string id = std::string(1 + card % 9, 'A' + static_cast<char>(card % 26));
    id.replace(id.size() - std::min(id.size(), size_t{7}), std::string::npos,
               std::to_string(card).substr(0, std::min(id.size(), size_t{7})));
    bool band = static_cast<int>(Mix(&state) % 100) < b.band_percent;
    int fee = band ? fees[Mix(&state) % std::size(fees)] : 1050;
    text[list] += std::to_string(i) + "," + (list == BUS_LIST ? "1" : "0") + ",3," +
                  std::to_string(fee) + "," + id + "\n";
  }
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], text[i]);
}

// What one extraction left.
struct Outcome {
  std::string file;
  long writes = 0;  // write calls on "trans_history.txt", by every thread
  std::string lists[PAYMENT_FILE_COUNT];
  long long cards = 0, records = 0, live = 0;
  long long line_records[PAYMENT_FILE_COUNT] = {};
  int64_t line_paid[PAYMENT_FILE_COUNT] = {};
  std::vector<uint32_t> reused;  // the numbers of the nodes New_Node hands out next
  size_t longest_run = 0;        // the longest run List_Runs gives of a list left
};

// Checks that the runs List_Runs gives for every list cover it in order, record by record, and
// returns the records of the longest.
size_t Expect_Runs_Cover_Lists() {
  size_t longest = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    History_Node* p = Next(Payment_Header(i));
    for (const Record_Run& run : List_Runs(Payment_Header(i), Payment_Tailer(i), SIZE_MAX)) {
      EXPECT_EQ(run.first, p) << "list " << i;
      if (run.first != p) return longest;
      longest = std::max(longest, run.count);
      for (size_t k = 0; k < run.count; ++k) p = Next(p);
    }
    EXPECT_EQ(p, Payment_Tailer(i)) << "list " << i;
  }
  return longest;
}

Outcome Extract(int threads, size_t piece_limit) {
  Release_All_Nodes();  // so that every run numbers its nodes alike
  Reset_Batch();
  HistoryData_Reader_Interface();
  // Forget the runs the loader recorded, so that extraction cuts the lists at this piece limit.
  ++List_Edits;
  Faulty_Disk disk;
  Outcome out;
  {
    Disk_Swap swap(&disk);
    Set_Thread_Count(threads);
    Set_Piece_Limit(piece_limit);
    HistoryData_Reader_Manager();
    Set_Piece_Limit(0);
    Set_Thread_Count(Hardware_Threads());
  }
  for (const auto* calls : {&disk.Calls(), &disk.Side_Calls()}) {
    for (const Disk_Call& call : *calls)
      out.writes += call.op == OP_WRITE && call.path == TRANS_HISTORY_FILE;
  }
  out.longest_run = Expect_Runs_Cover_Lists();
  out.file = Read_Text(TRANS_HISTORY_FILE);
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    out.lists[i] = List_Text(Payment_Header(i), Payment_Tailer(i));
    out.line_records[i] = Counts.transfer_line_records[i];
    out.line_paid[i] = Counts.transfer_line_paid_won[i];
  }
  out.cards = Counts.transfer_cards;
  out.records = Counts.transfer_records;
  out.live = Live_Nodes();
  for (long long k = 0; k < std::min(out.records, 200LL); ++k) {
    out.reused.push_back(Number_Of(New_Node()));
  }
  return out;
}

class Parallel_Extraction : public testing::TestWithParam<Batch_Case> {};

TEST_P(Parallel_Extraction, EveryCutGivesTheOneThreadResult) {
  Temp_Dir dir;
  Write_Batch(GetParam());
  Outcome one = Extract(1, 0);
  for (const Cut& cut : CUTS) {
    SCOPED_TRACE(testing::Message() << cut.threads << " threads, piece limit " << cut.piece_limit);
    Outcome many = Extract(cut.threads, cut.piece_limit);
    EXPECT_EQ(many.file, one.file);
    // One thread writes the lines through one buffer; more write each piece of lines at its
    // place, with one call.
    long long piece = cut.piece_limit != 0 ? static_cast<long long>(cut.piece_limit) : 4096;
    EXPECT_EQ(many.writes, (many.records + piece - 1) / piece);
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      EXPECT_EQ(many.lists[i], one.lists[i]) << "list " << i;
      EXPECT_EQ(many.line_records[i], one.line_records[i]) << "list " << i;
      EXPECT_EQ(many.line_paid[i], one.line_paid[i]) << "list " << i;
    }
    EXPECT_EQ(many.cards, one.cards);
    EXPECT_EQ(many.records, one.records);
    EXPECT_EQ(many.live, one.live);
    EXPECT_EQ(many.reused, one.reused);
    // The runs of the lists left are recorded: no longer than the pieces the lists were cut in.
    if (cut.piece_limit != 0) {
      EXPECT_LE(many.longest_run, cut.piece_limit);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, Parallel_Extraction, testing::ValuesIn(BATCHES),
                         [](const testing::TestParamInfo<Batch_Case>& param_info) {
                           return "Seed" + std::to_string(param_info.param.seed) + "Records" +
                                  std::to_string(param_info.param.records);
                         });

}  // namespace
