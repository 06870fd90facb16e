// SPDX-License-Identifier: Apache-2.0
// The modes of the files the real programs create: 0666 less the umask, so that under the daily
// run's umask of 0007 every file of the batch directory stays writable by the group.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr mode_t DAILY_UMASK = 0007;
constexpr char GROUP_WRITABLE[] = "0660";  // 0666 less the umask 0007

// Sets the umask of the test process, which its children inherit, for one scope.
class Umask_In_Place {
 public:
  explicit Umask_In_Place(mode_t mask) : saved_(umask(mask)) {}
  ~Umask_In_Place() { umask(saved_); }
  Umask_In_Place(const Umask_In_Place&) = delete;
  Umask_In_Place& operator=(const Umask_In_Place&) = delete;

 private:
  mode_t saved_;
};

// Returns the permission bits of path itself (a link is not followed) in octal, as "0660", or
// "<missing>".
std::string Mode_Of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<missing>";
  char text[8];
  (void)std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// Checks that each of names is in dir with mode 0660, and that every other regular file of dir
// has that mode too, so that a file a later change adds is held to it as well.
void Expect_Group_Writable(const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    EXPECT_EQ(Mode_Of(dir + "/" + name), GROUP_WRITABLE) << name;
  }
  const std::set<std::string> named(names.begin(), names.end());
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (named.count(name) != 0 || !entry.is_regular_file()) continue;
    EXPECT_EQ(Mode_Of(entry.path().string()), GROUP_WRITABLE)
        << name << " (not among the files the test expects)";
  }
}

// Makes an Ed25519 private key at path with openssl, mode 0600 as a signing key must be.
void Make_Key(const std::string& path) {
  ASSERT_EQ(Run_Program("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", path}, "/")
                .exit_status,
            0);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A settled run that creates every file it can: the flag (missing before, so the run settles
// without a go-ahead after its polls), the lock, the totals, trans_history.txt, the three reports,
// the signature, the ledger and the metrics file (written to a temporary file first); fare-gen
// wrote the payment files.
TEST(FileModes, ASettledRunCreatesEveryFileGroupWritable) {
  Temp_Dir root;
  const std::string batch = root.Path() + "/batch";
  fs::create_directory(batch);
  const std::string key = root.Path() + "/key.pem";
  Make_Key(key);
  Umask_In_Place mask(DAILY_UMASK);
  ASSERT_EQ(
      Run_Program(FARE_GEN_EXE, {batch, "--records", "2000", "--seed", "5"}, batch).exit_status, 0);
  Run_Result run = Run_Program(
      FARE_SETTLE_EXE, {"--ledger", "ledger.csv", "--sign-key", key, "--metrics", "metrics.prom"},
      batch);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> names(PAYMENT_FILES, PAYMENT_FILES + PAYMENT_FILE_COUNT);
  names.insert(names.end(), {BUS_TOTAL_FILE, METRO_TOTAL_FILE, TRANS_HISTORY_FILE, REPORT_FILE,
                             REPORT_JSON_FILE, REPORT_HTML_FILE, REPORT_SIG_FILE, FLAG_FILE,
                             LOCK_FILE_NAME, "ledger.csv", "metrics.prom"});
  Expect_Group_Writable(batch, names);
}

// A run that fails after its wait creates the failure reports on the failure path, with the same
// mode; the flag it created holds its 1.
TEST(FileModes, AFailedRunCreatesItsFailureReportsGroupWritable) {
  Temp_Dir root;
  Umask_In_Place mask(DAILY_UMASK);
  fs::create_directory(root.Path() + "/" + TRANS_HISTORY_FILE);  // cannot be written: the run fails
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {}, root.Path());
  ASSERT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(Read_Text(FLAG_FILE), "1");
  Expect_Group_Writable(
      root.Path(), {REPORT_FILE, REPORT_JSON_FILE, REPORT_HTML_FILE, FLAG_FILE, LOCK_FILE_NAME});
}

// fare-terminal creates a missing flag group-writable, so that the run can write it back.
TEST(FileModes, FareTerminalCreatesTheFlagGroupWritable) {
  Temp_Dir root;
  Umask_In_Place mask(DAILY_UMASK);
  // The flag never reads 0: fare-terminal gives up at once, after writing its go-ahead.
  Run_Result run = Run_Program(FARE_TERMINAL_EXE, {root.Path(), "--timeout", "0"}, root.Path());
  EXPECT_EQ(run.exit_status, 3) << run.err;
  EXPECT_EQ(Read_Text(FLAG_FILE), "1");
  Expect_Group_Writable(root.Path(), {FLAG_FILE});
}

}  // namespace
