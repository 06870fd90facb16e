// SPDX-License-Identifier: Apache-2.0
// Transfer extraction: which records move to "trans_history.txt", in which order and form, and
// what stays in the lists, checked on the fast build and on the literal build alike.
#include "intake/HistoryData_Reader_Manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Literal_Batch.h"
#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "intake/HistoryData_Reader_Interface.h"
#include "platform/Diagnostics.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "support/Real_Disk_Passthrough.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

// Records and lines are written tag,mode,code,fee,card and joined by ';'. A list left out of an
// initializer is empty.
struct Extract_Case {
  const char* name;
  const char* before[PAYMENT_FILE_COUNT];  // B, M1 to M5 before the step
  const char* lines;                       // "trans_history.txt" afterwards, in order
  const char* left[PAYMENT_FILE_COUNT];    // B, M1 to M5 afterwards
};

void PrintTo(const Extract_Case& c, std::ostream* os) { *os << c.name; }

const Extract_Case EXTRACT_CASES[] = {
    {"BusFee1050ThenMetroFee150",
     {"1,1,0,1050,C1", "2,0,0,150,C1"},
     "",
     {"1,1,0,1050,C1", "2,0,0,150,C1"}},
    {"BusFee1050ThenMetroFee250",
     {"1,1,0,1050,C2", "2,0,0,250,C2"},
     "2,0,0,250,C2;1,1,0,1050,C2",
     {}},
    {"BusFees1049And1050And1",
     {"1,1,0,1049,C4;2,1,0,1050,C5;3,1,0,1,C6"},
     "1,1,0,1049,C4;3,1,0,1,C6",
     {"2,1,0,1050,C5"}},
    {"BusFee0", {"1,1,0,0,C3"}, "", {"1,1,0,0,C3"}},
    {"MetroFees200And201And1049And1050",
     {"", "", "1,0,0,200,C7;2,0,0,201,C8;3,0,0,1049,C9;4,0,0,1050,C10"},
     "2,0,0,201,C8;3,0,0,1049,C9",
     {"", "", "1,0,0,200,C7;4,0,0,1050,C10"}},
    {"NegativeFees", {"1,1,0,-100,N", "2,0,0,-300,N"}, "", {"1,1,0,-100,N", "2,0,0,-300,N"}},
    {"TwoInBandRecordsOfOneCard",
     {"5,1,0,1050,C11;9,1,0,900,C11", "7,0,0,300,C11", "", "8,0,0,250,C11"},
     "9,1,0,900,C11;5,1,0,1050,C11;7,0,0,300,C11;8,0,0,250 C11",
     {}},
    {"OrderWithinTheOwnList",
     {"1,1,0,1050,X;2,1,0,1050,Y;3,1,0,800,X;4,1,0,1050,X;5,1,0,1050,Z"},
     "3,1,0,800,X;1,1,0,1050,X;4,1,0,1050,X",
     {"2,1,0,1050,Y;5,1,0,1050,Z"}},
    {"TriggerInM4",
     {"4,1,0,1050,Q", "", "1,0,0,1050,Q", "2,0,0,1050,Q", "3,0,0,300,Q"},
     "3,0,0,300,Q;4,1,0,1050,Q;1,0,0,1050 Q;2,0,0,1050,Q",
     {}},
    {"TwoCardsTriggeredInBAndM1",
     {"1,1,0,1050,P;3,1,0,700,Q", "2,0,0,300,P;4,0,0,1050,Q"},
     "3,1,0,700,Q;4,0,0,1050,Q;2,0,0,300,P;1,1,0,1050,P",
     {}},
    {"BusFee500MetroFee1050", {"1,1,0,500,K", "", "2,0,0,1050,K"}, "1,1,0,500,K;2,0,0,1050,K", {}},
    {"BandFollowsTheListNotTheMode",
     {"1,0,0,150,R", "2,1,0,150,S"},
     "1,0,0,150,R",
     {"", "2,1,0,150,S"}},
    {"CardIdsDifferInCase",
     {"1,1,0,900,c1", "2,0,0,1050,C1"},
     "1,1,0,900,c1",
     {"", "2,0,0,1050,C1"}},
    {"CardIds007And7Differ",
     {"1,1,0,500,007", "2,0,0,1050,7"},
     "1,1,0,500,007",
     {"", "2,0,0,1050,7"}},
    {"NoRecordInItsBand",
     {"1,1,0,1050,A;2,1,0,0,B", "3,0,0,200,A", "4,0,0,1050,C", "5,0,0,-5,A", "6,0,0,1050,B",
      "7,0,0,150,C"},
     "",
     {"1,1,0,1050,A;2,1,0,0,B", "3,0,0,200,A", "4,0,0,1050,C", "5,0,0,-5,A", "6,0,0,1050,B",
      "7,0,0,150,C"}},
    {"LoneTriggerGivesOneLine",
     {"2,1,0,1050,M", "", "", "1,0,0,500,L"},
     "1,0,0,500,L",
     {"2,1,0,1050,M"}},
    {"AllListsEmpty", {}, "", {}},
    // One card in all six lists, triggered in each list in turn: the rows of the sweep table.
    {"SweepOrderForTriggerInB",
     {"1,1,0,1050,W;2,1,0,1050,V;3,1,0,500,W;4,1,0,1050,W", "11,0,0,1050,W", "21,0,0,1050,W",
      "31,0,0,1050,W", "41,0,0,1050,W", "51,0,0,1050,W"},
     "3,1,0,500,W;1,1,0,1050,W;4,1,0,1050,W;11,0,0,1050,W;21,0,0,1050,W;31,0,0,1050 W;"
     "41,0,0,1050,W;51,0,0,1050,W",
     {"2,1,0,1050,V"}},
    {"SweepOrderForTriggerInM1",
     {"1,1,0,1050,W", "11,0,0,1050,W;12,0,0,1050,V;13,0,0,300,W;14,0,0,1050,W", "21,0,0,1050,W",
      "31,0,0,1050,W", "41,0,0,1050,W", "51,0,0,1050,W"},
     "13,0,0,300,W;11,0,0,1050,W;14,0,0,1050,W;1,1,0,1050,W;21,0,0,1050,W;31,0,0,1050 W;"
     "41,0,0,1050,W;51,0,0,1050,W",
     {"", "12,0,0,1050,V"}},
    {"SweepOrderForTriggerInM2",
     {"1,1,0,1050,W", "11,0,0,1050,W", "21,0,0,1050,W;22,0,0,1050,V;23,0,0,300,W;24,0,0,1050,W",
      "31,0,0,1050,W", "41,0,0,1050,W", "51,0,0,1050,W"},
     "23,0,0,300,W;21,0,0,1050,W;24,0,0,1050,W;1,1,0,1050,W;11,0,0,1050,W;31,0,0,1050 W;"
     "41,0,0,1050,W;51,0,0,1050,W",
     {"", "", "22,0,0,1050,V"}},
    {"SweepOrderForTriggerInM3",
     {"1,1,0,1050,W", "11,0,0,1050,W", "21,0,0,1050,W",
      "31,0,0,1050,W;32,0,0,1050,V;33,0,0,300,W;34,0,0,1050,W", "41,0,0,1050,W", "51,0,0,1050,W"},
     "33,0,0,300,W;31,0,0,1050,W;34,0,0,1050,W;1,1,0,1050,W;11,0,0,1050,W;21,0,0,1050 W;"
     "41,0,0,1050,W;51,0,0,1050,W",
     {"", "", "", "32,0,0,1050,V"}},
    {"SweepOrderForTriggerInM4",
     {"1,1,0,1050,W", "11,0,0,1050,W", "21,0,0,1050,W", "31,0,0,1050,W",
      "41,0,0,1050,W;42,0,0,1050,V;43,0,0,300,W;44,0,0,1050,W", "51,0,0,1050,W"},
     "43,0,0,300,W;41,0,0,1050,W;44,0,0,1050,W;1,1,0,1050,W;11,0,0,1050,W;21,0,0,1050 W;"
     "31,0,0,1050,W;51,0,0,1050,W",
     {"", "", "", "", "42,0,0,1050,V"}},
    {"SweepOrderForTriggerInM5",
     {"1,1,0,1050,W", "11,0,0,1050,W", "21,0,0,1050,W", "31,0,0,1050,W", "41,0,0,1050,W",
      "51,0,0,1050,W;52,0,0,1050,V;53,0,0,300,W;54,0,0,1050,W"},
     "53,0,0,300,W;51,0,0,1050,W;54,0,0,1050,W;1,1,0,1050,W;11,0,0,1050,W;21,0,0,1050 W;"
     "31,0,0,1050,W;41,0,0,1050,W",
     {"", "", "", "", "", "52,0,0,1050,V"}},
};

// Returns the ';'-joined items as lines, each with its line feed.
std::string As_Lines(const char* joined) {
  std::string text;
  if (joined == nullptr || *joined == '\0') return text;
  for (const char* p = joined; *p != '\0'; ++p) text += *p == ';' ? '\n' : *p;
  return text + '\n';
}

// Returns the number of ';'-joined items.
long long Item_Count(const char* joined) {
  if (joined == nullptr || *joined == '\0') return 0;
  long long items = 1;
  for (const char* p = joined; *p != '\0'; ++p) items += *p == ';';
  return items;
}

// Loads the case's payment files over a stale "trans_history.txt", runs one build of the step and
// checks the file, the lists and that every moved record was released.
void Check_Extraction(const Extract_Case& c, bool literal) {
  SCOPED_TRACE(literal ? "literal build" : "fast build");
  Temp_Dir dir;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], As_Lines(c.before[i]));
  Write_Text(TRANS_HISTORY_FILE, "1,1,0,500,STALE\n");
  Reset_Batch();
  HistoryData_Reader_Interface();
  long long live = Live_Nodes();
  if (literal) {
    ASSERT_TRUE(Literal_Extraction());
  } else {
    HistoryData_Reader_Manager();
    EXPECT_EQ(Counts.transfer_records, Item_Count(c.lines));
  }
  EXPECT_EQ(Read_Text(TRANS_HISTORY_FILE), As_Lines(c.lines));
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    EXPECT_EQ(List_Text(Payment_Header(i), Payment_Tailer(i)), c.left[i] ? c.left[i] : "")
        << "list " << PAYMENT_FILES[i];
  }
  EXPECT_EQ(live - Live_Nodes(), Item_Count(c.lines)) << "records released";
}

class Extraction_Table : public testing::TestWithParam<Extract_Case> {};

TEST_P(Extraction_Table, FastBuild) { Check_Extraction(GetParam(), false); }

TEST_P(Extraction_Table, LiteralBuild) { Check_Extraction(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Examples, Extraction_Table, testing::ValuesIn(EXTRACT_CASES),
                         [](const testing::TestParamInfo<Extract_Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The lists' texts, walked forward with every prev link checked (List_Text).
std::string Lists_Text() {
  std::string text;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    text += List_Text(Payment_Header(i), Payment_Tailer(i)) + "|";
  }
  return text;
}

// The real disk, except that every write of "trans_history.txt", sequential or positional,
// fails with "Input/output error", on whichever thread it is made.
class Failing_Transfer_Disk : public Real_Disk_Passthrough {
 public:
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    auto real = Real_Disk()->Open_Write(path, mode, err);
    if (real == nullptr || path != TRANS_HISTORY_FILE) return real;
    return std::make_unique<File>(std::move(real));
  }

 private:
  class File : public Write_File {
   public:
    explicit File(std::unique_ptr<Write_File> real) : real_(std::move(real)) {}
    bool Write(const char*, size_t, std::string* err) override { return Fail(err); }
    bool Write_At(long long, const char*, size_t, std::string* err) override { return Fail(err); }
    bool Check_Regular(std::string* err) override { return real_->Check_Regular(err); }
    bool Identity(File_Identity* out, std::string* err) override {
      return real_->Identity(out, err);
    }
    bool Cut(std::string* err) override { return real_->Cut(err); }
    bool Sync(std::string* err) override { return real_->Sync(err); }
    bool Close(std::string* err) override { return real_->Close(err); }

   private:
    static bool Fail(std::string* err) {
      *err = std::strerror(EIO);
      return false;
    }
    std::unique_ptr<Write_File> real_;
  };
};

// Extraction keeps its figures for each record in the record's prev link while it runs: when the
// write of "trans_history.txt" fails, the step fails and leaves every list as it was, links
// included, on one piece and on many pieces over several threads (whose writes may be made by
// any of them).
TEST(Extraction, AFailedWriteLeavesTheListsAsTheyWere) {
  const Extract_Case& c = EXTRACT_CASES[sizeof EXTRACT_CASES / sizeof EXTRACT_CASES[0] - 1];
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Thread_Count_Swap thread_count(threads);
    Piece_Limit_Swap pieces(threads == 1 ? 0 : 2);
    Temp_Dir dir;
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      Write_Text(PAYMENT_FILES[i], As_Lines(c.before[i]));
    }
    Reset_Batch();
    HistoryData_Reader_Interface();
    std::string before = Lists_Text();
    Failing_Transfer_Disk disk;
    Disk_Swap swap(&disk);
    try {
      HistoryData_Reader_Manager();
      ADD_FAILURE() << "the step did not fail";
    } catch (const Run_Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "trans_history.txt: write failed: Input/output error; no result is written");
    }
    EXPECT_EQ(Lists_Text(), before);
  }
}

}  // namespace
