// SPDX-License-Identifier: Apache-2.0
// The GNU parallel recipe of doc/operations.md, run as written on this host (-S :) over a small
// archive spanning two months: its day lines, its verdict and its exit status are those of one
// fare-settle --audit, on the archive as kept and on one with a day removed at the month's
// boundary and a day signed with an untrusted key.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/Archive_Entries.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

const char* const DAYS[4] = {"2026-02-27", "2026-02-28", "2026-03-01", "2026-03-02"};

// Returns the sh block under the heading of operations.md that shows the recipe.
std::string Recipe() {
  const std::string doc = Read_Text(std::string(FARE_SOURCE_DIR) + "/doc/operations.md");
  size_t heading = doc.find("### Auditing over several hosts");
  EXPECT_NE(heading, std::string::npos);
  size_t start = doc.find("```sh\n", heading);
  EXPECT_NE(start, std::string::npos);
  start += 6;
  return doc.substr(start, doc.find("\n```", start) - start);
}

// The lines one --audit prints that the recipe's combining step keeps: each entry's lines and the
// verdict.
std::vector<std::string> Day_Lines_And_Verdict(const std::string& out) {
  static const std::regex entry_line("^[0-9]{4}-[0-9]{2}-[0-9]{2}(\\.[0-9]+)?: .*");
  std::vector<std::string> kept;
  for (const std::string& line : Lines_Of(out)) {
    if (std::regex_match(line, entry_line)) kept.push_back(line);
  }
  kept.push_back(Lines_Of(out).back());
  return kept;
}

class AuditParallel : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Batch());
    for (const char* key : {"a", "c"}) Make_Key_Pair(dir_.Path(), key);
    for (int i = 0; i < 4; ++i) {
      Write_Day_Batch(Batch(), i + 1);
      ASSERT_EQ(Archive_Day(Batch(), DAYS[i], Root(), dir_.Path() + "/a.pem"), "");
    }
  }
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  std::string Batch() const { return dir_.Path() + "/batch"; }
  std::string Root() const { return dir_.Path() + "/archive"; }
  std::string Keys() const { return "--trust-key " + dir_.Path() + "/a.pub.pem"; }

  // Runs one --audit and the recipe and compares what they tell.
  void Expect_Same_Verdicts(int status) {
    Run_Result one = Run_Program(
        FARE_SETTLE_EXE, {"--audit", Root(), "--trust-key", dir_.Path() + "/a.pub.pem"}, "/");
    EXPECT_EQ(one.exit_status, status) << one.out << one.err;
    const std::string build = fs::path(FARE_SETTLE_EXE).parent_path().string();
    Child_Options options;
    options.env = {{"HOSTS", ":"},
                   {"ROOT", Root()},
                   {"KEYS", Keys()},
                   {"PATH", build + ":" + std::string(getenv("PATH"))}};
    const std::string work = dir_.Path() + "/work";
    fs::create_directories(work);
    Run_Result spread =
        Run_Program("/bin/bash", {"-euo", "pipefail", "-c", Recipe()}, work, options);
    EXPECT_EQ(spread.exit_status, status) << spread.out << spread.err;
    EXPECT_EQ(Lines_Of(spread.out), Day_Lines_And_Verdict(one.out)) << spread.err;
    // The recipe made one --audit per month.
    EXPECT_EQ(Read_Text(work + "/months.txt"), "2026-02-01 2026-02-28\n2026-03-01 2026-03-31\n");
  }

  Temp_Dir dir_;
};

TEST_F(AuditParallel, RecipeGivesTheVerdictsOfOneAudit) { Expect_Same_Verdicts(0); }

TEST_F(AuditParallel, RecipeGivesTheProblemsOfOneAudit) {
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  fs::remove_all(Root() + "/2026-02-28");
  ASSERT_EQ(Sign_Entry(Root(), "2026-03-02", dir_.Path() + "/c.pem"), "");
  Expect_Same_Verdicts(5);
}

}  // namespace
