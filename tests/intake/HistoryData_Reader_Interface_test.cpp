// SPDX-License-Identifier: Apache-2.0
// Loading the six payment files in-process: which list each record goes to, the two last tags,
// and the lines and files that yield no record.
#include "intake/HistoryData_Reader_Interface.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "support/Test_Records.h"
#include "support/Test_Support.h"

namespace {

// Returns one ordinary line per tag in the space-separated list tags, in order; the card ids are
// K1, K2, ... by line.
std::string Lines_For_Tags(const std::string& tags) {
  std::istringstream in(tags);
  std::string text;
  int line = 0;
  for (std::string tag; in >> tag;) text += tag + ",0,0,1050,K" + std::to_string(++line) + "\n";
  return text;
}

// Runs the loading step with stderr captured; returns what it wrote there.
std::string Load() {
  testing::internal::CaptureStderr();
  HistoryData_Reader_Interface();
  return testing::internal::GetCapturedStderr();
}

struct Last_Tag_Case {
  const char* name;
  const char* tags[PAYMENT_FILE_COUNT];  // per file 5001, 7001 to 7005; null: no such file
  int32_t bus_last;
  int32_t metro_last;
};

const Last_Tag_Case LAST_TAG_CASES[] = {
    {"bus: the last line, not the greatest", {"5 9 7", "", "", "", "", ""}, 7, 0},
    {"metro: greatest of the last lines", {"", "1 40", "55", "99 55", "12", "54"}, 0, 55},
    {"metro: an earlier greater tag plays no part", {"", "90 10", "20", "30", "25", "15"}, 0, 30},
    {"metro: negatives, 7001 greatest", {"", "-3", "-5", "-5", "-5", "-5"}, 0, -3},
    {"metro: negatives, 7004 greatest", {"", "-5", "-5", "-5", "-3", "-5"}, 0, -3},
    {"empty bus file", {"", "4", "", "", "", ""}, 0, 4},
    {"only 7003 holds a record", {"3", "", "", "-4", "", ""}, 3, -4},
    {"empty lists before the first record take no part", {"", "", "-9", "-2", "", ""}, 0, -2},
    {"all metro files empty", {"8", "", "", "", "", ""}, 8, 0},
    {"all files missing", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, 0, 0},
    {"only 7005 present", {nullptr, nullptr, nullptr, nullptr, nullptr, "-7"}, 0, -7},
    {"missing files among negatives", {nullptr, "-8", nullptr, "-6", nullptr, ""}, 0, -6},
    {"32-bit extremes",
     {"2147483647 -2147483648", "-2147483648", "2147483647", "0", "", "-1"},
     INT32_MIN,
     INT32_MAX},
};

TEST(HistoryDataReaderInterface, LastTags) {
  for (const Last_Tag_Case& c : LAST_TAG_CASES) {
    SCOPED_TRACE(c.name);
    Temp_Dir dir;
    Reset_Batch();
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      if (c.tags[i] != nullptr) Write_Text(PAYMENT_FILES[i], Lines_For_Tags(c.tags[i]));
    }
    std::string err = Load();
    EXPECT_EQ(bus_LastTag, c.bus_last);
    EXPECT_EQ(metro_LastTag, c.metro_last);
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      std::string expected = Lines_For_Tags(c.tags[i] == nullptr ? "" : c.tags[i]);
      std::string listed;
      for (const History_Node* p = Next(Payment_Header(i)); p != Payment_Tailer(i); p = Next(p)) {
        listed += std::to_string(p->tag) + ",0,0,1050," + Card_Id_String(p) + "\n";
      }
      EXPECT_EQ(listed, expected) << PAYMENT_FILES[i];
      if (c.tags[i] == nullptr) {
        EXPECT_NE(err.find(PAYMENT_FILES[i]), std::string::npos) << "a missing file is reported";
      }
    }
  }
}

TEST(HistoryDataReaderInterface, TheFileDecidesTheList) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Text("paymentData_5001.txt", "1,0,0,1050,A\n2,1,5,500,B\n");  // mode 0 in the bus file
  Write_Text("paymentData_7001.txt", "3,0,1,1250,C\n");
  Write_Text("paymentData_7002.txt", "4,1,0,1050,D\n");  // mode 1 in a metro file
  Write_Text("paymentData_7003.txt", "5,0,0,1050,A\n");  // card A again
  Write_Text("paymentData_7004.txt", "");
  Write_Text("paymentData_7005.txt", "6,0,0,1050,E\n6,0,0,1050,E\n");  // two identical lines
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(List_Text(B_header, B_tailer), "1,0,0,1050,A;2,1,5,500,B");
  EXPECT_EQ(List_Text(M1_header, M1_tailer), "3,0,1,1250,C");
  EXPECT_EQ(List_Text(M2_header, M2_tailer), "4,1,0,1050,D");
  EXPECT_EQ(List_Text(M3_header, M3_tailer), "5,0,0,1050,A");
  EXPECT_EQ(List_Text(M4_header, M4_tailer), "");
  EXPECT_EQ(List_Text(M5_header, M5_tailer), "6,0,0,1050,E;6,0,0,1050,E");
  // Loading leaves the transfer list and the totals alone.
  EXPECT_EQ(List_Text(T_header, T_tailer), "");
  EXPECT_EQ(Total_bus_fee, 0);
  EXPECT_EQ(Total_metro_fee, 0);
  EXPECT_EQ(bus_LastTag, 2);
  EXPECT_EQ(metro_LastTag, 6);
}

// Writes the six files with the bus file's content given and one plain record in each metro file.
void Write_Batch(const std::string& bus) {
  Write_Text("paymentData_5001.txt", bus);
  for (int i = 1; i < PAYMENT_FILE_COUNT; ++i) {
    Write_Text(PAYMENT_FILES[i], std::to_string(i) + ",0,0,1050,M" + std::to_string(i) + "\n");
  }
}

TEST(HistoryDataReaderInterface, BlankAndDelimiterOnlyLinesAreSkippedSilently) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Batch("\n1,1,0,1050,A\n   \n,,\t,\n2,1,0,1050,B\n\n \t");
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(List_Text(B_header, B_tailer), "1,1,0,1050,A;2,1,0,1050,B");
  EXPECT_EQ(bus_LastTag, 2) << "a blank last line has no tag";
}

TEST(HistoryDataReaderInterface, ShortLinesYieldNoRecordAndAreReported) {
  Temp_Dir dir;
  Reset_Batch();
  Write_Batch("1,1,0,1050,A\n2,1,0\n3\n4,1,0,1050\n5,1");
  std::string err = Load();
  EXPECT_EQ(List_Text(B_header, B_tailer), "1,1,0,1050,A");
  EXPECT_EQ(bus_LastTag, 1);
  for (const char* where : {"paymentData_5001.txt:2:", "paymentData_5001.txt:3:",
                            "paymentData_5001.txt:4:", "paymentData_5001.txt:5:"}) {
    EXPECT_NE(err.find(where), std::string::npos) << where << " not in: " << err;
  }
  EXPECT_EQ(err.find("paymentData_5001.txt:1:"), std::string::npos) << err;
  // The metro files still load.
  EXPECT_EQ(List_Text(M5_header, M5_tailer), "5,0,0,1050,M5");
}

TEST(HistoryDataReaderInterface, LineEndsAndLineLength) {
  // 99 characters with the line feed fit; 100 do not.
  auto line_of = [](size_t total, const char* card) {
    std::string head = "9,1,0,1050,";
    std::string tail = std::string(card) + "\n";
    return head + std::string(total - head.size() - tail.size(), ' ') + tail;
  };
  Temp_Dir dir;
  Reset_Batch();
  Write_Batch("1,1,0,1050,A\r\n" + line_of(99, "L99") + line_of(100, "L100") + "2,1,0,1050,B");
  std::string err = Load();
  EXPECT_EQ(List_Text(B_header, B_tailer), "1,1,0,1050,A\r;9,1,0,1050,L99;2,1,0,1050,B");
  EXPECT_NE(err.find("paymentData_5001.txt:3:"), std::string::npos) << err;
  EXPECT_EQ(bus_LastTag, 2) << "the last line without a line feed counts";
}

}  // namespace
