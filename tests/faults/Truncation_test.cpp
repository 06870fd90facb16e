// SPDX-License-Identifier: Apache-2.0
// Every truncation of a valid payment file, cut at each byte, settles in-process to exactly the
// records of its complete lines, plus the cut last line when it still holds five fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Disk.h"
#include "records/History_List.h"
#include "support/In_Process_Batch.h"
#include "support/Test_Support.h"

namespace {

// A bus file of ordinary fares (no fee in the transfer band, so every record stays in list B),
// with mixed delimiters, a blank line, a carriage return and a last line without a line feed.
const char BUS_FILE[] =
    "11,1,0,1050,AB\n"
    "12 1 3 1050 C12\n"
    "\n"
    "13,\t1,0,1250,DEF,extra\n"
    "  14,1,0,0,G\r\n"
    "1500,1,9,1050,HIJKLMNOP\n"
    "16,1,0,2000,Q";

// Returns the fields of line split at runs of space, comma and tab.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line + ' ') {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

struct Expected {
  std::string list;  // as List_Text gives it
  long long fees = 0;
  std::string last_tag = "0";
  int rejected = 0;
  int warned = 0;  // records whose card id ends in a carriage return (the numbers here are plain)
};

// Returns what loading text must give, from its lines and their fields.
Expected Expected_For(const std::string& text) {
  Expected e;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    std::vector<std::string> f = Fields(line);
    if (f.empty()) continue;
    if (f.size() < 5) {
      ++e.rejected;
      continue;
    }
    if (!e.list.empty()) e.list += ';';
    e.list += std::to_string(std::stoi(f[0])) + ',' + std::to_string(std::stoi(f[1])) + ',' +
              std::to_string(std::stoi(f[2])) + ',' + std::to_string(std::stoi(f[3])) + ',' + f[4];
    e.fees += std::stoi(f[3]);
    e.last_tag = std::to_string(std::stoi(f[0]));
    if (f[4].back() == '\r') ++e.warned;
  }
  return e;
}

TEST(Truncation, EveryCutOfAPaymentFileLoadsItsCompleteLinesAndAValidRest) {
  const std::string whole = BUS_FILE;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    std::string text = whole.substr(0, cut);
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + ": \"" + text + "\"");
    Temp_Dir dir;
    Write_Text(PAYMENT_FILES[0], text);
    for (int i = 1; i < PAYMENT_FILE_COUNT; ++i) Write_Text(PAYMENT_FILES[i], "");
    Write_Text("enable.txt", "1");
    Batch_Outcome run = Run_Batch_In_Process(Real_Disk());
    Expected e = Expected_For(text);
    ASSERT_FALSE(run.failed) << run.failure;
    EXPECT_EQ(List_Text(B_header, B_tailer), e.list);
    EXPECT_EQ(run.out, "wait\n-Result-\nBus: " + std::to_string(e.fees) + " Won\nMetro: 0 Won\n");
    EXPECT_EQ(Read_Text("Total_Bus_Data.txt"), e.last_tag + ",1," + std::to_string(e.fees));
    EXPECT_EQ(Read_Text("enable.txt"), "0");
    // A cut inside the first four fields leaves a short line, which is reported; so is the card id
    // that ends in a carriage return, as a warning.
    size_t lines_reported = 0;
    for (size_t p = run.err.find("paymentData_5001.txt:"); p != std::string::npos;
         p = run.err.find("paymentData_5001.txt:", p + 1)) {
      ++lines_reported;
    }
    EXPECT_EQ(lines_reported, static_cast<size_t>(e.rejected + e.warned)) << run.err;
  }
}

}  // namespace
