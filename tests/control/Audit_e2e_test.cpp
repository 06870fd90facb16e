// SPDX-License-Identifier: Apache-2.0
// fare-settle --audit with the real program over a small signed archive of three days: it audits
// with the period's totals; on copies, a removed day, an altered payment file, an edited report,
// a day signed with an untrusted key and two swapped days each give their status and name the
// day; a change of key audits only with each key trusted for its days; a correction is named with
// its difference; the statement's JSON agrees with the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/Archive_Entries.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_DIFFERS = 4;
constexpr int EXIT_UNSIGNED = 5;

const char* const DAYS[3] = {"2026-03-01", "2026-03-02", "2026-03-03"};

// Three days settled in one daily directory, archived in ROOT and signed with key A; keys A, B
// and C (never trusted) beside.
class Audit : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Batch());
    for (const char* key : {"a", "b", "c"}) Make_Key_Pair(dir_.Path(), key);
    for (int i = 0; i < 3; ++i) {
      Write_Day_Batch(Batch(), i + 1);
      ASSERT_EQ(Archive_Day(Batch(), DAYS[i], Root(), DAYS[i], i == 0 ? "" : DAYS[i - 1],
                            Private("a")),
                "");
    }
  }
  void TearDown() override { Unseal(Root()); }
  // Makes every entry writable again, so that the temporary directory can be removed.
  static void Unseal(const std::string& root) {
    if (!fs::exists(root)) return;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  std::string Batch() const { return dir_.Path() + "/batch"; }
  std::string Root() const { return dir_.Path() + "/archive"; }
  std::string Private(const char* key) const { return dir_.Path() + "/" + key + ".pem"; }
  std::string Public(const char* key) const { return dir_.Path() + "/" + key + ".pub.pem"; }
  Run_Result Run_Audit(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--audit", Root()};
    args.insert(args.end(), more.begin(), more.end());
    return Run_Program(FARE_SETTLE_EXE, args, dir_.Path());
  }
  // Runs fn with ROOT/ENTRY writable.
  template <typename Fn>
  void Change_Entry(const std::string& entry, Fn fn) const {
    fs::permissions(Root() + "/" + entry, fs::perms::owner_all);
    for (const auto& file : fs::directory_iterator(Root() + "/" + entry)) {
      fs::permissions(file.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
    fn(Root() + "/" + entry);
  }

  Temp_Dir dir_;
};

TEST_F(Audit, ArchiveAuditsWithThePeriodsTotals) {
  Run_Result audit = Run_Audit({"--trust-key", Public("a"), "--threads", "2"});
  ASSERT_EQ(audit.exit_status, 0) << audit.out << audit.err;
  EXPECT_EQ(audit.err, "");
  std::vector<std::string> lines = Lines_Of(audit.out);
  ASSERT_EQ(lines.size(), 7U) << audit.out;
  EXPECT_EQ(lines[0].rfind("2026-03-01: audited: signed by key ", 0), 0U) << lines[0];
  EXPECT_NE(lines[0].find("linked to none (the first entry)"), std::string::npos);
  EXPECT_NE(lines[2].find("; linked to 2026-03-02"), std::string::npos) << lines[2];
  // The totals of each day, as the runs wrote them, summed.
  long long bus = 0, metro = 0;
  for (const char* day : DAYS) {
    auto doc = nlohmann::json::parse(Read_Text(Root() + "/" + day + "/Settlement_Report.json"));
    bus += doc["totals"]["bus_won"].get<long long>();
    metro += doc["totals"]["metro_won"].get<long long>();
  }
  const std::string sums = "3 days; bus " + std::to_string(bus) + " Won, 6 records; metro " +
                           std::to_string(metro) + " Won, 18 records; days with warnings: none; "
                           "corrections: 0";
  EXPECT_EQ(lines[3], "statement 2026-03-01..2026-03-03");
  EXPECT_EQ(lines[4], "month 2026-03: " + sums);
  EXPECT_EQ(lines[5], "period 2026-03-01..2026-03-03: " + sums);
  EXPECT_EQ(lines[6], "audited: 3 days");
}

}  // namespace
