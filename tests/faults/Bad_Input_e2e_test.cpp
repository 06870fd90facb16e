// SPDX-License-Identifier: Apache-2.0
// Malformed payment lines, run through the real executable: each bad line is left out with one
// diagnostic naming the file, the line number, the reason and the line as read; the rest of the
// batch settles exactly as if the line were not there, and the run still completes. A line that
// settles but holds other characters in a number field gives one warning in the same form.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "support/Child_Process.h"
#include "support/In_Process_Batch.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace {

struct Bad_Line_Case {
  const char* name;
  std::string line;        // line 2 of paymentData_7002.txt, without its line feed
  std::string equivalent;  // the line it must settle like ("" for none: no record)
  std::string reason;      // "" for no diagnostic; a warning's kind for a line that settles
  std::string shown;       // the line as the diagnostic shows it
};

// Shows a case by its name in test listings and failure messages.
void PrintTo(const Bad_Line_Case& c, std::ostream* os) { *os << c.name; }

std::string Spaces(size_t n) { return std::string(n, ' '); }

std::vector<Bad_Line_Case> Cases() {
  const std::string r = "5,0,0,1050,D";  // a record that changes the metro total when loaded
  return {
      {"BlankLine", "", "", "", ""},
      {"DelimitersOnly", " ,\t ,, ", "", "", ""},
      {"CarriageReturnOnly", "\r", "", "fewer than 5 fields", "\\r"},
      {"OneField", "5", "", "fewer than 5 fields", "5"},
      {"FourFields", "5,0,0,1050", "", "fewer than 5 fields", "5,0,0,1050"},
      {"NinetyEightCharactersAreALine", r + Spaces(98 - r.size()), r, "", ""},
      {"NinetyNineCharactersAndLineFeedAreTooLong", r + Spaces(99 - r.size()), "",
       "line longer than 99 characters", r + Spaces(99 - r.size())},
      {"LongLineIsNotSplitIntoRecords", r + Spaces(100) + "6,0,0,1050,X", "",
       "line longer than 99 characters", r + Spaces(99 - r.size())},
      {"LongerThanTheReadBuffer", r + Spaces(3 << 20) + "6,0,0,1050,X", "",
       "line longer than 99 characters", r + Spaces(99 - r.size())},
      {"TagBeyondInt32", "2147483648,0,0,1050,D", "", "tag out of the 32-bit range",
       "2147483648,0,0,1050,D"},
      {"TagBelowInt32", "-2147483649,0,0,1050,D", "", "tag out of the 32-bit range",
       "-2147483649,0,0,1050,D"},
      {"TagAtInt32Edges", "+0002147483647,0,0,1050,D", "2147483647,0,0,1050,D", "", ""},
      {"ModeBeyondInt32", "5,2147483648,0,1050,D", "", "mode out of the 32-bit range",
       "5,2147483648,0,1050,D"},
      {"ModeKeepsItsLowByte", "5,257,0,1050,D", "5,1,0,1050,D", "", ""},
      {"CodeBeyondInt32", "5,0,99999999999,1050,D", "", "code out of the 32-bit range",
       "5,0,99999999999,1050,D"},
      {"FeeBeyondInt32", "5,0,0,2147483648,D", "", "fee out of the 32-bit range",
       "5,0,0,2147483648,D"},
      {"FeeBelowInt32", "5,0,0,-2147483649,D", "", "fee out of the 32-bit range",
       "5,0,0,-2147483649,D"},
      {"FeeReadsLikeAtoi", "5,0,0,1050x,D", r, "number field with other characters",
       "5,0,0,1050x,D"},
      {"FeeWithoutLeadingDigitsIsZero", "5,0,0,x85,D", "5,0,0,0,D",
       "number field with other characters", "5,0,0,x85,D"},
      {"CardIdOfTenCharacters", "5,0,0,1050,ABCDEFGHIJ", "", "card id longer than 9 characters",
       "5,0,0,1050,ABCDEFGHIJ"},
      {"CardIdOfNineCharacters", "5,0,0,1050,ABCDEFGHI,more", "5,0,0,1050,ABCDEFGHI", "", ""},
      {"NulInsideTheCardId", std::string("5,0,0,1050,D\0E", 14), "", "zero byte inside the line",
       "5,0,0,1050,D\\0E"},
      {"NulAfterTheFields", std::string("5,0,0,1050,D,\0", 14), "", "zero byte inside the line",
       "5,0,0,1050,D,\\0"},
      {"ControlBytesMadeVisible", "\x01\x7F\\,\xC3\xA9", "", "fewer than 5 fields",
       "\\x01\\x7F\\\\,\xC3\xA9"},
  };
}

// Writes a small batch whose 7002 file holds a valid line, then `line`, then another valid line.
void Write_Batch(const std::string& line) {
  Write_Text(PAYMENT_FILES[0], "1,1,0,1050,A\n");
  Write_Text(PAYMENT_FILES[1], "2,0,0,250,A\n3,0,0,1050,B\n");
  Write_Text(PAYMENT_FILES[2], "4,0,0,1050,C\n" + line + "\n6,0,0,1050,E\n");
  Write_Text(PAYMENT_FILES[3], "7,0,0,1050,F\n");
  Write_Text(PAYMENT_FILES[4], "8,0,0,1050,G\n");
  Write_Text(PAYMENT_FILES[5], "9,0,0,1050,H\n");
  Write_Text("enable.txt", "1");
}

struct Settled {
  std::string out, bus, metro, transfers;
};

// Settles the batch with `line` in-process and returns its outputs: the reference.
Settled Reference(const std::string& line) {
  Temp_Dir dir;
  Write_Batch(line);
  Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
  EXPECT_FALSE(run.failed) << run.failure;
  EXPECT_EQ(run.err, "");
  return {run.out, Read_Text("Total_Bus_Data.txt"), Read_Text("Total_Metro_Data.txt"),
          Read_Text(TRANS_HISTORY_FILE)};
}

class BadInput : public testing::TestWithParam<Bad_Line_Case> {};

TEST_P(BadInput, LeavesOutTheLineWithOneDiagnosticAndCompletes) {
  const Bad_Line_Case& c = GetParam();
  Settled expected = Reference(c.equivalent);
  Temp_Dir dir;
  Write_Batch(c.line);
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  std::string diagnostic = c.reason.empty() ? ""
                                            : "fare-settle: paymentData_7002.txt:2: " + c.reason +
                                                  ": \"" + c.shown + "\"\n";
  EXPECT_EQ(run.err, diagnostic);
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.out.substr(0, 14), "wait\n-Result-\n");
  Expect_Results(expected.bus, expected.metro);
  EXPECT_EQ(Read_Text(TRANS_HISTORY_FILE), expected.transfers);
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

INSTANTIATE_TEST_SUITE_P(Lines, BadInput, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Bad_Line_Case>& param) {
                           return std::string(param.param.name);
                         });

TEST(BadInput, EachRejectedLineIsNamedByFileAndLineInReadingOrder) {
  Temp_Dir dir;
  Write_Text(PAYMENT_FILES[0], "1,1,0,1050,A\n1,1\n\n3,1,0,1050,C\n");
  Write_Text(PAYMENT_FILES[1], "");
  Write_Text(PAYMENT_FILES[2], "");
  Write_Text(PAYMENT_FILES[3], "x\n");
  Write_Text(PAYMENT_FILES[4], "");
  Write_Text(PAYMENT_FILES[5], "7,0,0,1050,A,\n7,0,0,1050,ABCDEFGHIJK");
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "fare-settle: paymentData_5001.txt:2: fewer than 5 fields: \"1,1\"\n"
            "fare-settle: paymentData_7003.txt:1: fewer than 5 fields: \"x\"\n"
            "fare-settle: paymentData_7005.txt:2: card id longer than 9 characters: "
            "\"7,0,0,1050,ABCDEFGHIJK\"\n");
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 2100 Won\nMetro: 1050 Won\n");
  Expect_Results("3,1,2100", "7,0,1050");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
}

}  // namespace
