// SPDX-License-Identifier: Apache-2.0
// Loading an open history file with positional reads on the pool: the same records, rejected
// lines, messages and counts as the file loaded by Load_History_File, at every thread count and
// cut; a failed read named by its byte offset, the same at every thread count.
#include "records/Load_History_At.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "records/History_List.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"
#include "support/Offset_Fault_Disk.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

constexpr char FILE_NAME[] = "history.txt";

// Everything one load gives.
struct Outcome {
  Load_Result result;
  std::string error, list, diagnostics;
  long long lines_read, records, blank, rejected_lines, live;
  std::vector<std::string> rejected;
};

// Loads FILE_NAME into a fresh list, with Load_History_File (positional false) or opened on
// The_Disk and loaded with Load_History_At for size bytes (-1: the file's size).
Outcome Load(bool positional, long long size = -1) {
  History_Node* header;
  History_Node* tailer;
  Init_List(&header, &tailer);
  Outcome out{};
  File_Counts counts;
  Rejected_Lines rejected;
  long long live_before = Live_Nodes();
  testing::internal::CaptureStderr();
  if (positional) {
    std::string err;
    bool missing = false;
    auto file = Open_Regular_Read(FILE_NAME, &err, &missing);
    File_Identity id;
    EXPECT_TRUE(file != nullptr && file->Identity(&id, &err)) << err;
    out.result = Load_History_At(file.get(), FILE_NAME, size < 0 ? id.size : size, tailer, &counts,
                                 &rejected, &out.error);
  } else {
    out.result = Load_History_File(FILE_NAME, tailer, &counts, &rejected, nullptr, &out.error);
  }
  out.diagnostics = testing::internal::GetCapturedStderr();
  out.list = List_Text(header, tailer);
  for (History_Node* p = Next(header); p != tailer;) p = Del(p);
  out.live = Live_Nodes() - live_before;
  out.lines_read = counts.lines_read;
  out.records = counts.records_loaded;
  out.blank = counts.blank_lines;
  out.rejected_lines = counts.lines_rejected;
  for (const Rejected_Line& r : rejected.lines) {
    out.rejected.push_back(std::string(r.file) + ':' + std::to_string(r.line) + ':' + r.reason +
                           ':' + std::string(Rejected_Text(rejected, r)));
  }
  return out;
}

void Expect_Same(const Outcome& want, const Outcome& got, const std::string& where) {
  EXPECT_EQ(got.result, want.result) << where;
  EXPECT_EQ(got.error, want.error) << where;
  EXPECT_EQ(got.list, want.list) << where;
  EXPECT_EQ(got.diagnostics, want.diagnostics) << where;
  EXPECT_EQ(got.lines_read, want.lines_read) << where;
  EXPECT_EQ(got.records, want.records) << where;
  EXPECT_EQ(got.blank, want.blank) << where;
  EXPECT_EQ(got.rejected_lines, want.rejected_lines) << where;
  EXPECT_EQ(got.rejected, want.rejected) << where;
}

// Lines of every kind the loader tells apart, long ones that reach over several windows among
// them, in a random order.
std::string Mixed_Lines(unsigned seed, int lines) {
  const std::vector<std::string> kinds = {"1,1,0,1050,A",
                                          "2,0,0,250 B",
                                          "",
                                          " , ,",
                                          "3,0,0",
                                          "4,1,0,5,CARDID12345",
                                          "6O,1,0,1050,F",
                                          std::string(99, '9'),
                                          std::string(150, '7') + ",1,0,5,G"};
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < lines; ++i) text += kinds[random() % kinds.size()] + '\n';
  return text;
}

const char* const FILES[] = {"", "1,1,0,1050,A\n", "1,1,0,1050,A\n2,0,0,250,B"};

TEST(LoadHistoryAt, GivesWhatLoadingTheFileByNameGives) {
  std::vector<std::string> files(std::begin(FILES), std::end(FILES));
  files.push_back(Mixed_Lines(3, 3000));
  for (const std::string& text : files) {
    Temp_Dir dir;
    Write_Text(FILE_NAME, text);
    Outcome want = Load(false);
    for (int threads : {1, 2, 4}) {
      for (size_t piece_limit : {size_t{0}, size_t{3}, size_t{64}, size_t{1000}}) {
        Thread_Count_Swap thread_count(threads);
        Piece_Limit_Swap pieces(piece_limit);
        Expect_Same(want, Load(true),
                    std::to_string(text.size()) + " bytes, threads " + std::to_string(threads) +
                        " pieces " + std::to_string(piece_limit));
      }
    }
  }
}

// A window is read in parts at fixed offsets, every 64 KiB or every piece limit bytes, so a bad
// byte fails the read of the part that holds it, at every thread count.
TEST(LoadHistoryAt, AFailedReadIsNamedByTheOffsetOfThePartThatHoldsTheBadByte) {
  Temp_Dir dir;
  std::string text = Mixed_Lines(5, 2000);
  Write_Text(FILE_NAME, text);
  auto size = static_cast<long long>(text.size());
  for (size_t piece_limit : {size_t{0}, size_t{64}, size_t{1000}}) {
    long long part = piece_limit == 0 ? 64LL << 10 : static_cast<long long>(piece_limit);
    for (long long bad : {0LL, size / 2 + 7, size - 1}) {
      Offset_Fault_Disk disk(FILE_NAME, bad);
      Disk_Swap swap(&disk);
      for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message()
                     << "pieces " << piece_limit << " bad byte " << bad << " threads " << threads);
        Thread_Count_Swap thread_count(threads);
        Piece_Limit_Swap pieces(piece_limit);
        Outcome got = Load(true);
        EXPECT_EQ(got.result, LOAD_READ_FAILED);
        EXPECT_EQ(got.error, std::string(FILE_NAME) + ": read failed at byte " +
                                 std::to_string(bad / part * part) + ": Input/output error");
        // Nothing of the file is kept: no record, no count, no rejected line.
        EXPECT_EQ(got.list, "");
        EXPECT_EQ(got.live, 0);
        EXPECT_EQ(got.lines_read, 0);
        EXPECT_TRUE(got.rejected.empty());
      }
    }
  }
}

TEST(LoadHistoryAt, AFileShorterThanItsSizeFailsWhereItEnds) {
  Temp_Dir dir;
  std::string text = Mixed_Lines(9, 500);
  Write_Text(FILE_NAME, text);
  for (int threads : {1, 4}) {
    Thread_Count_Swap thread_count(threads);
    Piece_Limit_Swap pieces(64);
    Outcome got = Load(true, static_cast<long long>(text.size()) + 10);
    EXPECT_EQ(got.result, LOAD_READ_FAILED);
    EXPECT_EQ(got.error, std::string(FILE_NAME) + ": read failed at byte " +
                             std::to_string(text.size()) + ": the file ended");
    EXPECT_EQ(got.list, "");
  }
}

}  // namespace
