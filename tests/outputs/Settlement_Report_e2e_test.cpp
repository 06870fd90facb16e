// SPDX-License-Identifier: Apache-2.0
// The settlement report as the real executable writes it, read back figure by figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Report_Mask.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built fare-settle program in temporary directories and checks what it leaves behind:
// mainly the text report, and also the totals, the flag, standard output, standard error and the
// exit status. A test writes or copies payment files, calls Run_Settle, then splits the report
// into lines that the helpers search by label or by prefix. Expected amounts are worked out from
// the input fares, not taken from the program. File names are relative, so a Temp_Dir has to exist
// before files are written or read. The cases cover a mixed batch, the example batch to the byte,
// no payment files, a very long reject list and a report that cannot be created.
const char REPORT[] = "Settlement_Report.txt";

// Returns the value after "label: " on the one report line that starts so; fails the test when
// no line or more than one does.
std::string Figure(const std::vector<std::string>& report, const std::string& label) {
  const std::string prefix = label + ": ";
  // The placeholder is returned when no line matches, so the caller's own comparison shows that
  // the label was missing.
  std::string value = "<missing>";
  int found = 0;
  for (const std::string& line : report) {
    // The match is anchored at the start of the line and includes the colon and space. "bus total
    // Won" therefore cannot pick up "check bus total: ...", and a label that merely begins a
    // longer one does not match it.
    if (line.compare(0, prefix.size(), prefix) == 0) {
      value = line.substr(prefix.size());
      ++found;
    }
  }
  // This check is not fatal, so the test goes on and reports further wrong figures in the same
  // run. With duplicates, the last value is the one returned.
  EXPECT_EQ(found, 1) << "label \"" << label << "\"";
  return value;
}

// Returns the lines that start with "rejected: ", without that prefix.
std::vector<std::string> Rejected(const std::vector<std::string>& report) {
  std::vector<std::string> out;
  for (const std::string& line : report) {
    // 10 is the length of "rejected: ". The count line "rejected lines: 4" is left out because it
    // has a space, not a colon, after "rejected".
    if (line.rfind("rejected: ", 0) == 0) out.push_back(line.substr(10));
  }
  return out;
}

// A share of the split, rounded half up: total * cumulative / (total + 1050).
long long Share(long long total, long long cumulative) {
  long long divisor = total + 1050;
  // Adding half the divisor before dividing rounds half up in whole numbers; both terms are
  // doubled so that an odd divisor loses nothing. For 1300 and 1050: (2730000 + 2350) / 4700 =
  // 581. This holds for amounts that are not negative, since integer division cuts toward zero.
  return (2 * total * cumulative + divisor) / (2 * divisor);
}

std::vector<std::string> Sorted_Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted before they can be compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A batch with ordinary fares, two transfer cards, blank lines, rejected lines, an absent file
// (7004) and a last line without a line feed (7003).
//   Card K: bus 301 (1050), metro 302 (150), bus 303 (100; in the bus band, so K transfers).
//   Card A: bus 1 (1050), metro 2 (250; in the metro band, so A transfers).
//   Cards C, E, F, G, I, J pay full fares only.
void Write_Mixed_Batch() {
  Write_Text("paymentData_5001.txt",
             "1,1,0,1050,A\n"
             "3,1,0,1050,C\n"
             "\n"
             "301,1,0,1050,K\n"
             "7,1,0\n"
             "303,1,0,100,K\n"
             "8,1,0,1050,E\n");
  Write_Text("paymentData_7001.txt",
             "2,0,0,250,A\n"
             "4,0,0,1050,C\n"
             "302,0,0,150,K\n"
             "   \n");
  // G's line has a sixth field and is still loaded; only too few fields cause a rejection. H's fee
  // of 99999999999 does not fit in 32 bits.
  Write_Text("paymentData_7002.txt",
             "9,0,0,1250,F\n"
             "10,0,0,1050,G,extra\n"
             "11,0,0,99999999999,H\n");
  Write_Text("paymentData_7003.txt", "12,0,0,1050,ABCDEFGHIJ\n13,0,0,1050,I");
  // The second of the two closing line feeds makes an empty third line, counted as read and blank.
  Write_Text("paymentData_7005.txt", std::string(120, 'x') + "\n14,0,0,1050,J\n\n");
}

TEST(SettlementReportRun, MixedBatchEveryFigureMatchesTheHandCount) {
  Temp_Dir dir;
  Write_Mixed_Batch();
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> report = Lines_Of(Read_Text(REPORT));

  struct File_Case {
    const char* file;
    long long read, loaded, blank, rejected;
  };
  const File_Case files[] = {
      {"paymentData_5001.txt", 7, 5, 1, 1},  // line 5 has three fields
      {"paymentData_7001.txt", 4, 3, 1, 0},  // line 4 holds only spaces
      {"paymentData_7002.txt", 3, 2, 0, 1},  // line 3's fee passes 32 bits
      {"paymentData_7003.txt", 2, 1, 0, 1},  // line 1's card id has 10 characters
      {"paymentData_7004.txt", 0, 0, 0, 0},  // absent
      {"paymentData_7005.txt", 3, 1, 1, 1},  // line 1 is 120 characters
  };
  long long loaded = 0;
  for (const File_Case& f : files) {
    SCOPED_TRACE(f.file);
    const std::string name = f.file;
    EXPECT_EQ(Figure(report, name + " lines read"), std::to_string(f.read));
    EXPECT_EQ(Figure(report, name + " records loaded"), std::to_string(f.loaded));
    EXPECT_EQ(Figure(report, name + " blank lines skipped"), std::to_string(f.blank));
    EXPECT_EQ(Figure(report, name + " lines rejected"), std::to_string(f.rejected));
    loaded += f.loaded;
  }

  // Ordinary fares: bus C 3 and E 8; metro C 4, F 9, G 10, I 13, J 14.
  const long long bus_ordinary = 1050 + 1050;
  const long long metro_ordinary = 1050 + 1250 + 1050 + 1050 + 1050;
  EXPECT_EQ(Figure(report, "bus ordinary records"), "2");
  EXPECT_EQ(Figure(report, "bus ordinary Won"), std::to_string(bus_ordinary));
  EXPECT_EQ(Figure(report, "metro ordinary records"), "5");
  EXPECT_EQ(Figure(report, "metro ordinary Won"), std::to_string(metro_ordinary));

  // K sorted by tag: bus 1050, metro 150, bus 100; total 1300, cumulative 1050, 1200, 1300.
  // 1300*1050/2350 = 580.85 -> 581 bus, 1300*1200/2350 = 663.83 -> 664 metro,
  // 1300*1300/2350 = 719.15 -> 719 bus: 1964 credited for 1300 paid.
  // A: bus 1050, metro 250; total 1300: 581 bus, 719 metro.
  const long long k_total = 1050 + 150 + 100;
  const long long a_total = 1050 + 250;
  const long long bus_split = Share(k_total, 1050) + Share(k_total, 1300) + Share(a_total, 1050);
  const long long metro_split = Share(k_total, 1200) + Share(a_total, 1300);
  ASSERT_EQ(bus_split, 581 + 719 + 581);
  ASSERT_EQ(metro_split, 664 + 719);
  EXPECT_EQ(Figure(report, "transfer cards"), "2");
  EXPECT_EQ(Figure(report, "transfer records"), "5");
  EXPECT_EQ(Figure(report, "transfer Won paid"), std::to_string(k_total + a_total));
  EXPECT_EQ(Figure(report, "transfer Won credited to bus"), std::to_string(bus_split));
  EXPECT_EQ(Figure(report, "transfer Won credited to metro"), std::to_string(metro_split));
  EXPECT_EQ(Figure(report, "transfer Won credited minus paid"),
            std::to_string(bus_split + metro_split - k_total - a_total));

  const long long bus_total = bus_ordinary + bus_split;
  const long long metro_total = metro_ordinary + metro_split;
  EXPECT_EQ(Figure(report, "bus last tag"), "8");
  EXPECT_EQ(Figure(report, "bus total Won"), std::to_string(bus_total));
  EXPECT_EQ(Figure(report, "metro last tag"), "302");  // the greatest last tag, 7001's
  EXPECT_EQ(Figure(report, "metro total Won"), std::to_string(metro_total));
  Expect_Results("8,1," + std::to_string(bus_total), "302,0," + std::to_string(metro_total));
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: " + std::to_string(bus_total) +
                         " Won\nMetro: " + std::to_string(metro_total) + " Won\n");

  EXPECT_EQ(loaded, 2 + 5 + 5);
  EXPECT_EQ(Figure(report, "check records"),
            "loaded " + std::to_string(loaded) + " = ordinary 7 + transfer 5: balanced");
  EXPECT_EQ(Figure(report, "check bus total"), std::to_string(bus_total) + " = ordinary " +
                                                   std::to_string(bus_ordinary) + " + transfer " +
                                                   std::to_string(bus_split) + ": balanced");
  EXPECT_EQ(Figure(report, "check metro total"),
            std::to_string(metro_total) + " = ordinary " + std::to_string(metro_ordinary) +
                " + transfer " + std::to_string(metro_split) + ": balanced");

  const std::vector<std::string> rejected = {
      "paymentData_5001.txt:5: fewer than 5 fields: \"7,1,0\"",
      "paymentData_7002.txt:3: fee out of the 32-bit range: \"11,0,0,99999999999,H\"",
      "paymentData_7003.txt:1: card id longer than 9 characters: \"12,0,0,1050,ABCDEFGHIJ\"",
      "paymentData_7005.txt:1: line longer than 99 characters: \"" + std::string(99, 'x') + "\"",
  };
  EXPECT_EQ(Figure(report, "rejected lines"), std::to_string(rejected.size()));
  EXPECT_EQ(Rejected(report), rejected);
  for (const std::string& line : rejected) {
    EXPECT_NE(run.err.find("fare-settle: " + line + "\n"), std::string::npos) << line;
  }
}

TEST(SettlementReportRun, TypicalBatchReportAndEveryOtherOutputToTheByte) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "wait\n-Result-\nBus: 581 Won\nMetro: 5969 Won\n");
  EXPECT_EQ(run.err, "");
  Expect_Results("1,1,581", "7,0,5969");
  EXPECT_EQ(Read_Text("trans_history.txt"), "2,0,0,250,A\n1,1,0,1050,A\n");
  EXPECT_EQ(Read_Text("enable.txt"), "0");
  const std::vector<std::string> names = {
      "Settlement_Report.html", "Settlement_Report.json", "Settlement_Report.txt",
      "Total_Bus_Data.txt",     "Total_Metro_Data.txt",   "enable.txt",
      "fare-settle.lock",       "paymentData_5001.txt",   "paymentData_7001.txt",
      "paymentData_7002.txt",   "paymentData_7003.txt",   "paymentData_7004.txt",
      "paymentData_7005.txt",   "trans_history.txt",
  };
  EXPECT_EQ(Sorted_Names(), names);

  // The whole layout, as a script reading the report sees it; the run's version and times vary.
  std::string expected =
      "status: settled\nSettlement report\n\nRun\nversion: <varies>\nbusiness date: <varies>\n"
      "batch directory: <varies>\nstarted: <varies>\n"
      "finished: <varies>\ngo-ahead: received at poll 1\n\nPayment files\n";
  struct Typical_File {
    const char* line;
    const char* size;
    const char* sha256;  // of examples/typical as shipped
  };
  const Typical_File files[] = {
      {"5001", "13", "f44dcbe1ee80d250d2533a7eb8600337203af418743f3efa697bd1adeacee734"},
      {"7001", "25", "a1f4f165c4ccc98873cbe037b899516214d0227d4cff122bd40d5b788cfaa969"},
      {"7002", "14", "c21599307423b2d1a4fbdca0129038509f1a76f701dfc1054ba9236ab9f975d6"},
      {"7003", "14", "dd44f98f4f14f15cd593b3cbac05d693c0dbdd517476409e3401d27187d7aa73"},
      {"7004", "14", "f69f70486da0c59e84efcaff5ca627f197c3e4cea1d485a220963b7a9bcd0b2e"},
      {"7005", "14", "7362e42342d0d685cda221860f5fcd44ceb34fc44fc3d13a42cc754b21f80d39"},
  };
  for (const Typical_File& f : files) {
    const std::string name = std::string("paymentData_") + f.line + ".txt";
    const std::string read = std::string(f.line) == "7001" ? "2" : "1";
    expected += name + " lines read: " + read + "\n" + name + " records loaded: " + read + "\n" +
                name + " blank lines skipped: 0\n" + name + " lines rejected: 0\n" + name +
                " status: present\n" + name + " size bytes: " + f.size + "\n" + name +
                " sha256: " + f.sha256 + "\n";
  }
  expected +=
      "\nOrdinary fares\n"
      "bus ordinary records: 0\n"
      "bus ordinary Won: 0\n"
      "metro ordinary records: 5\n"
      "metro ordinary Won: 5250\n";
  for (const Typical_File& f : files) {
    if (std::string(f.line) == "5001") continue;
    expected += std::string(f.line) + " ordinary records: 1\n" + f.line + " ordinary Won: 1050\n";
  }
  expected +=
      "\nTransfer cards\n"
      "transfer cards: 1\n"
      "transfer records: 2\n"
      "transfer Won paid: 1300\n"
      "transfer Won credited to bus: 581\n"
      "transfer Won credited to metro: 719\n"
      "transfer Won credited minus paid: 0\n"
      "\nTotals\n"
      "bus last tag: 1\n"
      "bus total Won: 581\n"
      "metro last tag: 7\n"
      "metro total Won: 5969\n"
      "\nChecks\n"
      "check records: loaded 7 = ordinary 5 + transfer 2: balanced\n"
      "check bus total: 581 = ordinary 0 + transfer 581: balanced\n"
      "check metro total: 5969 = ordinary 5250 + transfer 719: balanced\n"
      "\nWarnings\n"
      "warnings: 0\n"
      "\nRejected lines\n"
      "rejected lines: 0\n";
  EXPECT_EQ(Mask_Run_Identity(Read_Text(REPORT)), expected);
}

TEST(SettlementReportRun, NoPaymentFilesGiveZeroFiguresAndReplaceAnOldReportWhole) {
  Temp_Dir dir;
  // The old report is far longer than the new one, so writing over it without cutting it off would
  // leave '#' characters at the end.
  Write_Text(REPORT, std::string(100000, '#'));
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string text = Read_Text(REPORT);
  EXPECT_EQ(text.find('#'), std::string::npos);
  std::vector<std::string> report = Lines_Of(text);
  for (const char* f : {"5001", "7001", "7002", "7003", "7004", "7005"}) {
    const std::string name = std::string("paymentData_") + f + ".txt";
    EXPECT_EQ(Figure(report, name + " lines read"), "0");
    EXPECT_EQ(Figure(report, name + " records loaded"), "0");
  }
  EXPECT_EQ(Figure(report, "transfer cards"), "0");
  EXPECT_EQ(Figure(report, "transfer Won credited minus paid"), "0");
  EXPECT_EQ(Figure(report, "check records"), "loaded 0 = ordinary 0 + transfer 0: balanced");
  EXPECT_EQ(Figure(report, "rejected lines"), "0");
  EXPECT_TRUE(Rejected(report).empty());
  EXPECT_EQ(text.back(), '\n');
}

TEST(SettlementReportRun, HundredThousandRejectedLinesAreAllListedInOrder) {
  Temp_Dir dir;
  constexpr int REJECTS = 100000;
  std::string metro;
  for (int i = 1; i <= REJECTS; ++i) metro += "bad\n" + std::to_string(i) + ",0,0,1050,M\n";
  Write_Text("paymentData_7003.txt", metro);
  Run_Result run = Run_Settle(dir.Path());
  ASSERT_EQ(run.exit_status, 0);
  std::vector<std::string> report = Lines_Of(Read_Text(REPORT));
  EXPECT_EQ(Figure(report, "paymentData_7003.txt lines read"), std::to_string(2 * REJECTS));
  EXPECT_EQ(Figure(report, "paymentData_7003.txt records loaded"), std::to_string(REJECTS));
  EXPECT_EQ(Figure(report, "paymentData_7003.txt lines rejected"), std::to_string(REJECTS));
  EXPECT_EQ(Figure(report, "metro ordinary Won"), std::to_string(1050LL * REJECTS));
  EXPECT_EQ(Figure(report, "rejected lines"), std::to_string(REJECTS));
  std::vector<std::string> rejected = Rejected(report);
  // This has to stop the test on a wrong count, because the loop below indexes rejected up to
  // REJECTS.
  ASSERT_EQ(rejected.size(), static_cast<size_t>(REJECTS));
  for (int i = 0; i < REJECTS; ++i) {
    const std::string line =
        "paymentData_7003.txt:" + std::to_string(2 * i + 1) + ": fewer than 5 fields: \"bad\"";
    if (rejected[i] != line) {
      ADD_FAILURE() << "rejected line " << i << ": \"" << rejected[i] << "\", expected \"" << line
                    << "\"";
      // One lost entry would shift all those after it, so only the first mismatch is reported.
      break;
    }
  }
}

TEST(SettlementReportRun, UnwritableReportFailsTheRunBeforeTheFlag) {
  Temp_Dir dir;
  Copy_Typical_Batch();
  // A directory under the report's name makes creating the file fail.
  fs::create_directory(REPORT);
  Run_Result run = Run_Settle(dir.Path());
  EXPECT_EQ(run.exit_status, 1);
  // Only "wait" is printed: the totals are not announced when the report fails.
  EXPECT_EQ(run.out, "wait\n");
  // The flag keeps its 1, so the go-ahead is not used up by a failed run.
  EXPECT_EQ(Read_Text("enable.txt"), "1");
  EXPECT_NE(run.err.find("Settlement_Report.txt: cannot be created"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; no result is written"), std::string::npos) << run.err;
  // Clearing up after the failure must leave the directory in place.
  EXPECT_TRUE(fs::is_directory(REPORT));
}

}  // namespace
