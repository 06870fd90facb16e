// SPDX-License-Identifier: Apache-2.0
// --archive with the real program, zstd and openssl: settled days kept read-only in ROOT/DAY/,
// their payment files zstd frames of the exact inputs, each day's report chained to the one
// before; the same batch again changes nothing, another is a correction DAY.N; a ROOT others may
// change, or a day that cannot be chained, is refused before the wait; a ROOT that cannot be
// written fails the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Sha256.h"
#include "support/Child_Process.h"
#include "support/Fault_Shims.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The tools are separate from the program under test: zstd checks and unpacks the kept files,
// openssl makes the signing key.
constexpr char ZSTD[] = "/usr/bin/zstd";
constexpr char OPENSSL[] = "/usr/bin/openssl";

// Day n's batch: every file differs from day to day; card A is a transfer card.
std::vector<std::string> Batch_Of(int n) {
  // The number goes into the names of all cards but A. For n = 2 the first two files each hold a
  // record of card B2, while card A's two records are the same for any n.
  std::string k = std::to_string(n);
  // The order is that of PAYMENT_FILES, because Write_Batch pairs the two lists by index.
  return {"1,1,0,1050,A\n3,1,0,500,B" + k + "\n",
          "2,0,0,250,A\n4,0,0,1050,B" + k + "\n",
          "6,0,0,1050,D" + k + "\n",
          "7,0,0,1050,E" + k + "\n",
          "9,0,0,1050,C" + k + "\n",
          "10,0,0,1050,F" + k + "\n"};
}

// Uses lstat, so a symbolic link gives its own mode and not its target's. The mask 07777 keeps the
// set-id and sticky bits, so a stray one makes a comparison with 0550 or 0440 fail. When lstat
// fails, the failure is recorded and the zeroed struct yields mode 0.
unsigned Mode_Of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string Sha256_Of(const std::string& bytes) {
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Hex_Digest();
}

// Every entry under dir, recursively, with its state (Directory_State of each directory).
std::map<std::string, std::string> Tree_State(const std::string& dir) {
  // Keys are the bare name for what lies directly in dir and "directory/name" for one level down,
  // such as "2026-05-10/Settlement_Report.json". Two maps taken at different times can then be
  // compared as a whole.
  std::map<std::string, std::string> state;
  for (const auto& [name, entry] : Directory_State(dir)) state[name] = entry;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_directory()) continue;
    for (const auto& [name, inner] : Directory_State(entry.path().string())) {
      state[entry.path().filename().string() + "/" + name] = inner;
    }
  }
  return state;
}

// A work directory holding batch/, the archive root/ (mode 0700) and a signing key.
class Archive : public testing::Test {
 protected:
  void SetUp() override {
    batch_ = work_.Path() + "/batch";
    root_ = work_.Path() + "/root";
    fs::create_directory(batch_);
    fs::create_directory(root_);
    // Set explicitly, because create_directory leaves the mode to the umask, and a ROOT that its
    // group or others may write is refused.
    fs::permissions(root_, fs::perms::owner_all);
    key_ = work_.Path() + "/key.pem";
    // A fatal failure here ends the test before its body runs, since the runs started by Settle
    // need the key.
    ASSERT_EQ(
        Run_Program(OPENSSL, {"genpkey", "-algorithm", "ed25519", "-out", key_}, "/").exit_status,
        0);
    fs::permissions(key_, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Needs at least PAYMENT_FILE_COUNT texts. It overwrites the files of the batch before and
  // brings back one that a test removed.
  void Write_Batch(const std::vector<std::string>& files) {
    for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
      Write_Text(batch_ + "/" + PAYMENT_FILES[i], files[static_cast<size_t>(i)]);
    }
  }

  // Settles batch/ for day, started in the work directory with the relative ROOT "root".
  Run_Result Settle(const std::string& day, std::vector<std::string> more = {}) {
    // A settled run leaves the flag at 0, so it is raised again before each start; otherwise the
    // program would wait for the go-ahead.
    Write_Text(batch_ + "/enable.txt", "1");
    std::vector<std::string> args = {"-C",         "batch", "--archive", "root",
                                     "--sign-key", key_,    "--date",    day};
    args.insert(args.end(), more.begin(), more.end());
    return Run_Program(FARE_SETTLE_EXE, args, work_.Path());
  }

  // The argument is the entry's directory name under the archive root, a plain day or a correction
  // such as 2026-05-10.1. Text that is not JSON makes the parser throw, which fails the test.
  Json Report_Of(const std::string& entry) {
    return Json::parse(Read_Text(root_ + "/" + entry + "/Settlement_Report.json"));
  }

  // Checks that entry is sealed and holds the batch's outputs and its payment files compressed.
  void Expect_Kept(const std::string& entry) {
    // The comparison is with batch/ as it stands now, so call this after the run that made the
    // entry and before the next Write_Batch or Settle.
    SCOPED_TRACE(entry);
    const std::string dir = root_ + "/" + entry;
    EXPECT_EQ(Mode_Of(dir), 0550u);
    for (const char* file : {BUS_TOTAL_FILE, METRO_TOTAL_FILE, REPORT_FILE, REPORT_JSON_FILE,
                             REPORT_HTML_FILE, REPORT_SIG_FILE}) {
      EXPECT_EQ(Read_Text(dir + "/" + file), Read_Text(batch_ + "/" + file)) << file;
      EXPECT_EQ(Mode_Of(dir + "/" + file), 0440u) << file;
    }
    // The transfer history itself is not kept; the report holds its size and SHA-256 instead, and
    // both are checked below against the batch's copy.
    EXPECT_FALSE(fs::exists(dir + "/" + TRANS_HISTORY_FILE));
    for (const char* file : PAYMENT_FILES) {
      const std::string zst = dir + "/" + file + ".zst";
      // An input the batch lacks must have no compressed file either, and the checks on the frame
      // are skipped for it.
      if (!fs::exists(batch_ + "/" + file)) {
        EXPECT_FALSE(fs::exists(zst)) << zst;
        continue;
      }
      EXPECT_EQ(Mode_Of(zst), 0440u) << zst;
      // The first call tests the frame's integrity; the second unpacks it to stdout for a
      // comparison of the bytes with the input.
      EXPECT_EQ(Run_Program(ZSTD, {"-t", "-q", zst}, "/").exit_status, 0) << zst;
      Run_Result unpacked = Run_Program(ZSTD, {"-dc", zst}, "/");
      EXPECT_EQ(unpacked.exit_status, 0) << zst;
      EXPECT_EQ(unpacked.out, Read_Text(batch_ + "/" + file)) << zst;
    }
    // The document is not const, so looking up a member it lacks yields null and the comparison
    // fails instead of the lookup being undefined.
    Json doc = Report_Of(entry);
    const std::string history = Read_Text(batch_ + "/" + TRANS_HISTORY_FILE);
    EXPECT_EQ(doc["transfer_history"]["size"], history.size());
    EXPECT_EQ(doc["transfer_history"]["sha256"], Sha256_Of(history));
    EXPECT_EQ(doc["archive"]["entry"], entry);
  }

  // Checks that entry's report names previous, by name and by the SHA-256 of its report.
  void Expect_Chained(const std::string& entry, const std::string& previous) {
    Json link = Report_Of(entry)["archive"];
    EXPECT_EQ(link["previous"], previous) << entry;
    // The digest is computed anew from the earlier entry's report as it lies in the archive, so a
    // later change to that report would break the link.
    EXPECT_EQ(link["previous_sha256"],
              Sha256_Of(Read_Text(root_ + "/" + previous + "/Settlement_Report.json")))
        << entry;
  }

  // gtest builds a new fixture for each test, so no test sees an archive or batch left by another.
  Temp_Dir work_;
  std::string batch_, root_, key_;
};

TEST_F(Archive, ThreeDaysAreKeptReadOnlyEachChainedToTheOneBefore) {
  // The gap at 2026-03-03 is deliberate: the link goes to the newest entry before, not to the
  // calendar day before.
  const std::string days[3] = {"2026-03-01", "2026-03-02", "2026-03-04"};
  for (int n = 0; n < 3; ++n) {
    Write_Batch(Batch_Of(n));
    std::vector<std::string> more;
    // The third day also covers a missing payment file, the ledger and the metrics; the first two
    // run without them, so the first can show that no ledger is kept unasked.
    if (n == 2) {
      fs::remove(batch_ + "/" + PAYMENT_FILES[5]);  // a missing file has no .zst
      // The relative ledger path is taken in the batch directory, where the copy is read back
      // below; the metrics path is absolute.
      more = {"--ledger", "ledger.csv", "--metrics", work_.Path() + "/fare.prom"};
    }
    // The modes are the archive's whatever the umask.
    mode_t saved = umask(n == 1 ? 0 : 077);
    // The child inherits this umask. A directory simply created with mode 0550 would come out as
    // 0500 under 077, so the exact modes checked in Expect_Kept must not depend on it.
    Run_Result run = Settle(days[n], more);
    // Restored before the assertion, which may leave the test early and would otherwise pass the
    // changed umask on to later tests.
    umask(saved);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    Expect_Kept(days[n]);
  }
  // The first entry of an archive has nothing before it, which the report states with nulls and
  // not by leaving a name or digest made up.
  EXPECT_TRUE(Report_Of(days[0])["archive"]["previous"].is_null());
  EXPECT_TRUE(Report_Of(days[0])["archive"]["previous_sha256"].is_null());
  Expect_Chained(days[1], days[0]);
  Expect_Chained(days[2], days[1]);
  // The archive keeps the ledger under a fixed name, whatever name the option gave it.
  EXPECT_EQ(Read_Text(root_ + "/" + days[2] + "/transfer_ledger.csv"),
            Read_Text(batch_ + "/ledger.csv"));
  EXPECT_FALSE(fs::exists(root_ + "/" + days[0] + "/transfer_ledger.csv"));
  // directory_iterator also lists names that start with a dot, so a leftover such as
  // .2026-03-04.partial would be counted.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 3u) << "no partial entry is left";
  const std::string metrics = Read_Text(work_.Path() + "/fare.prom");
  using namespace std::chrono;
  // Midnight UTC at the start of the newest day: 2026-03-04 is day 20516 since the epoch, times
  // 86400 gives 1772582400.
  const auto day_seconds =
      duration_cast<seconds>(sys_days{year(2026) / March / 4}.time_since_epoch());
  // The line feed in front ties the match to the start of a line, so the name inside a HELP or
  // TYPE comment does not count.
  EXPECT_NE(metrics.find("\nfare_settle_archive_newest_day_timestamp_seconds " +
                         std::to_string(day_seconds.count()) + "\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("\nfare_settle_archive_free_bytes "), std::string::npos) << metrics;
  // The batch directory's own report, archive link and all, still verifies.
  Run_Result verify = Run_Program(FARE_SETTLE_EXE, {"-C", batch_, "--verify"}, "/");
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
}

TEST_F(Archive, TheSameBatchAgainChangesNothingAndAnotherBatchIsACorrection) {
  const std::string day = "2026-05-10";
  Write_Batch(Batch_Of(1));
  // An earlier day goes in first, so that the day under test has a predecessor to name.
  ASSERT_EQ(Settle("2026-05-09").exit_status, 0);
  Write_Batch(Batch_Of(2));
  ASSERT_EQ(Settle(day).exit_status, 0);
  const auto kept = Tree_State(root_);
  Run_Result again = Settle(day);
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(Tree_State(root_), kept);
  // The repeated run writes its report into batch/ again, and that report must carry the link of
  // the entry already kept.
  EXPECT_EQ(Json::parse(Read_Text(batch_ + "/Settlement_Report.json"))["archive"],
            Report_Of(day)["archive"]);

  // Corrections chain one after another: k = 1 settles Batch_Of(3) as 2026-05-10.1, linked to the
  // day itself, and k = 2 settles Batch_Of(4) as 2026-05-10.2, linked to .1.
  for (int k = 1; k <= 2; ++k) {
    Write_Batch(Batch_Of(2 + k));
    Run_Result correction = Settle(day);
    ASSERT_EQ(correction.exit_status, 0) << correction.err;
    const std::string entry = day + "." + std::to_string(k);
    Expect_Kept(entry);
    Expect_Chained(entry, k == 1 ? day : day + ".1");
  }
  // The corrections leave the day's first report as it was, still linked to the day before.
  EXPECT_EQ(Report_Of(day)["archive"]["previous"], "2026-05-09");
}

TEST_F(Archive, ARootOthersMayChangeOrADayThatCannotBeChainedIsRefusedBeforeTheWait) {
  Write_Batch(Batch_Of(1));
  // This entry makes 2026-06-02 the newest day, which the case of the older day relies on.
  ASSERT_EQ(Settle("2026-06-02").exit_status, 0);
  // With the totals gone, a run that went on to settle would write them again and show up in the
  // comparison of the tree.
  for (const char* file : {BUS_TOTAL_FILE, METRO_TOTAL_FILE}) fs::remove(batch_ + "/" + file);
  Write_Text(work_.Path() + "/plain", "");
  struct Case {
    const char* what;
    fs::perms mode;  // of root
    const char* root;
    const char* day;
    const char* reason;
  };
  const Case cases[] = {
      {"group may write", fs::perms::owner_all | fs::perms::group_all, "root", "2026-06-03",
       "may be written by its group or others"},
      {"others may write", fs::perms::owner_all | fs::perms::others_write, "root", "2026-06-03",
       "may be written by its group or others"},
      {"missing", fs::perms::owner_all, "nowhere", "2026-06-03", "does not exist"},
      {"a file", fs::perms::owner_all, "plain", "2026-06-03", "is not a directory"},
      {"an older day", fs::perms::owner_all, "root", "2026-06-01",
       "the day 2026-06-01 has no entry and is older than the newest day 2026-06-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in all cases, also those that name another ROOT, so that the wide mode of an earlier
    // case does not carry over.
    fs::permissions(root_, c.mode);
    // Taken after the mode change, so that what differs later is the run's doing.
    const auto before = Tree_State(work_.Path());
    Run_Result run = Run_Program(
        FARE_SETTLE_EXE, {"-C", "batch", "--archive", c.root, "--date", c.day}, work_.Path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    // The ending follows from the reason's first letter: 'm' for "may be written", 't' for "the
    // day", none for the others. A new case whose reason starts with either letter gets that
    // ending too. The path is shown in full although the option was relative.
    EXPECT_EQ(run.err, std::string("fare-settle: --archive ") + work_.Path() + "/" + c.root + ": " +
                           c.reason +
                           (c.reason[0] == 'm'   ? "; make it writable by its owner only"
                            : c.reason[0] == 't' ? "; it cannot be chained"
                                                 : "") +
                           "\n");
    EXPECT_EQ(Tree_State(work_.Path()), before);
  }
}

// A ROOT of the run's own inside the batch directory, which the group may write, is refused: the
// group could rename a day away.
TEST_F(Archive, ARootInADirectoryTheGroupMayWriteIsRefused) {
  Write_Batch(Batch_Of(1));
  const std::string inside = batch_ + "/archive";
  fs::create_directory(inside);
  // The ROOT's own mode is acceptable, so the refusal can come from its parent directory alone.
  fs::permissions(inside, fs::perms::owner_all);
  fs::permissions(batch_, fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid);
  const auto before = Tree_State(work_.Path());
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--archive", "archive"}, batch_);
  // Read before the batch directory's mode is put back, so both snapshots see the same mode.
  const auto after = Tree_State(work_.Path());
  fs::permissions(batch_, fs::perms::owner_all);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  // A result of 0 from rfind with start 0 means that the message begins with this text; what
  // follows it is left open.
  EXPECT_EQ(run.err.rfind("fare-settle: --archive " + inside + ": refused: the directory " +
                              batch_ + " may be written by its group or others",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(after, before);
}

TEST_F(Archive, AnArchiveThatCannotBeWrittenFailsTheRunAndKeepsNoEntry) {
  Write_Batch(Batch_Of(1));
  const std::string day = "2026-07-01";
  // The hidden directory in which an entry is built, here .2026-07-01.partial. The root is made
  // canonical, so links in the temporary directory's path are resolved.
  const std::string partial = fs::canonical(root_).string() + "/." + day + ".partial/";
  // The write fails once on a compressed payment file and once on the report. The second pass
  // starts with whatever the first failed run left behind.
  for (const char* file : {"paymentData_5001.txt.zst", "Settlement_Report.json"}) {
    SCOPED_TRACE(file);
    Child_Options options;
    options.env = Preload_Env(FARE_WRITE_FAULT_SHIM);
    options.env.emplace_back("FARE_SHIM_WRITE_FAIL_PATH", partial + file);
    options.env.emplace_back("FARE_SHIM_WRITE_FAIL_AFTER", "0");
    Write_Text(batch_ + "/enable.txt", "1");
    Run_Result run =
        Run_Program(FARE_SETTLE_EXE, {"-C", "batch", "--archive", "root", "--date", day},
                    work_.Path(), options);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find(partial + file + ": write failed"), std::string::npos) << run.err;
    // The flag is still raised, so the batch does not count as done and can be run again.
    EXPECT_EQ(Read_Text(batch_ + "/enable.txt"), "1");
    EXPECT_FALSE(fs::exists(root_ + "/" + day));
  }
  // The next run removes the partial entry the failed one left and keeps the day.
  ASSERT_EQ(Settle(day).exit_status, 0);
  Expect_Kept(day);
  EXPECT_FALSE(fs::exists(partial));
}

// The compressed files are the same bytes at every thread count, for files of several of zstd's
// jobs each.
TEST_F(Archive, TheCompressedFilesAreTheSameBytesAtEveryThreadCount) {
  ASSERT_EQ(
      Run_Program(FARE_GEN_EXE, {batch_, "--records", "300000", "--seed", "5"}, "/").exit_status,
      0);
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "3", "8"}) {
    SCOPED_TRACE(threads);
    // Each thread count has a root of its own. In a shared one the second run would be the same
    // batch again, which changes nothing, and the comparison would prove nothing.
    const std::string root = work_.Path() + "/root" + threads;
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_all);
    Write_Text(batch_ + "/enable.txt", "1");
    Run_Result run = Run_Program(
        FARE_SETTLE_EXE,
        {"-C", batch_, "--threads", threads, "--archive", root, "--date", "2026-09-01"}, "/");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::map<std::string, std::string> files;
    for (const char* file : PAYMENT_FILES) {
      files[file] = Read_Text(root + "/2026-09-01/" + file + ".zst");
    }
    // Guards the premise of the test: the first input must exceed 2 MiB (2097152 bytes), or it
    // could be too small to be split into several jobs.
    EXPECT_GT(Read_Text(batch_ + "/" + PAYMENT_FILES[0]).size(), size_t{2} << 20);
    // The run with one thread sets the reference, and those with 3 and 8 threads are measured
    // against it.
    if (first.empty()) first = files;
    EXPECT_EQ(files, first);
  }
}

}  // namespace
