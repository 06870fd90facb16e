// SPDX-License-Identifier: Apache-2.0
// Write_Settlement_Report in-process, on figures set by hand: the checks that do not balance and
// the numbers at the ends of the 64-bit range.
#include "outputs/Settlement_Report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "batch/Batch_Files.h"
#include "batch/Batch_State.h"
#include "support/Test_Support.h"

namespace {

// Returns the rest of the line of text that starts with "label: ", or "<missing>".
std::string Figure(const std::string& text, const std::string& label) {
  const std::string prefix = "\n" + label + ": ";
  size_t at = text.find(prefix);
  if (at == std::string::npos) return "<missing>";
  at += prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

TEST(SettlementReport, ChecksThatDoNotAddUpSayNotBalanced) {
  Temp_Dir dir;
  Reset_Batch();
  Counts.payment_files[0].records_loaded = 4;
  Counts.payment_files[3].records_loaded = 6;  // 10 loaded
  Counts.ordinary_bus_records = 3;
  Counts.ordinary_metro_records = 4;
  Counts.transfer_records = 2;  // 9 accounted for
  Counts.ordinary_bus_won = 1000;
  Counts.transfer_bus_won = 50;
  Total_bus_fee = 1049;
  Counts.ordinary_metro_won = 700;
  Counts.transfer_metro_won = 300;
  Total_metro_fee = 1000;
  Write_Settlement_Report();
  std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(Figure(text, "check records"), "loaded 10 = ordinary 7 + transfer 2: NOT balanced");
  EXPECT_EQ(Figure(text, "check bus total"), "1049 = ordinary 1000 + transfer 50: NOT balanced");
  EXPECT_EQ(Figure(text, "check metro total"), "1000 = ordinary 700 + transfer 300: balanced");
}

TEST(SettlementReport, ExtremeFiguresAreWrittenWithoutWrapping) {
  Temp_Dir dir;
  Reset_Batch();
  constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  Counts.transfer_paid_won = MIN;
  Counts.transfer_bus_won = MAX;
  Counts.transfer_metro_won = MAX;
  Counts.ordinary_bus_won = MIN;
  Total_bus_fee = -1;  // MIN + MAX
  Counts.ordinary_metro_won = MAX;
  Total_metro_fee = -2;  // MAX + MAX wraps to -2 in 64 bits
  bus_LastTag = std::numeric_limits<int32_t>::min();
  metro_LastTag = -7;
  Write_Settlement_Report();
  std::string text = Read_Text(REPORT_FILE);
  EXPECT_EQ(Figure(text, "transfer Won paid"), "-9223372036854775808");
  // 2 * (2^63 - 1) + 2^63 = 3 * 2^63 - 2.
  EXPECT_EQ(Figure(text, "transfer Won credited minus paid"), "27670116110564327422");
  EXPECT_EQ(Figure(text, "bus last tag"), "-2147483648");
  EXPECT_EQ(Figure(text, "metro last tag"), "-7");
  EXPECT_EQ(Figure(text, "check bus total"),
            "-1 = ordinary -9223372036854775808 + transfer 9223372036854775807: balanced");
  EXPECT_EQ(Figure(text, "check metro total"),
            "-2 = ordinary 9223372036854775807 + transfer 9223372036854775807: NOT balanced");
}

}  // namespace
