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

// Runs the built fare-settle as a child process and judges it by its exit status and the lines it
// prints. The fixture settles and archives three days anew for a test, so a test may damage its
// archive freely; it opens the write-protected entries through Change_Entry or Unseal first.
// Expected sums are read from the archived JSON reports instead of being written here as
// constants, so the statement is compared with what the runs recorded. The two suites at the end
// do without the fixture: one audits an archive kept in the source tree, the other needs little
// more than an empty directory.
constexpr int EXIT_DIFFERS = 4;
// Outranks EXIT_DIFFERS when both kinds of problem occur: the edited report below breaks its
// signature, its re-settlement and the next day's link, and the expected status is this one.
constexpr int EXIT_UNSIGNED = 5;

// In calendar order, which SetUp relies on: an entry links to the one archived before it, so
// 2026-03-03 links to 2026-03-02 and 2026-03-01 to none.
const char* const DAYS[3] = {"2026-03-01", "2026-03-02", "2026-03-03"};

// Three days settled in one daily directory, archived in ROOT and signed with key A; keys A, B
// and C (never trusted) beside.
class Audit : public testing::Test {
 public:
  // The number given to Write_Day_Batch (1, 2, 3) varies the batch from day to day. Archive_Day
  // returns an empty string on success and otherwise a text that the assertion prints. A fatal
  // failure here skips the test body, but TearDown still runs.
  void SetUp() override {
    fs::create_directory(Batch());
    for (const char* key : {"a", "b", "c"}) Make_Key_Pair(dir_.Path(), key);
    for (int i = 0; i < 3; ++i) {
      Write_Day_Batch(Batch(), i + 1);
      ASSERT_EQ(Archive_Day(Batch(), DAYS[i], Root(), Private("a")), "");
    }
  }
  void TearDown() override { Unseal(Root()); }
  // Makes every entry writable again, so that the temporary directory can be removed.
  static void Unseal(const std::string& root) {
    // The archive may not exist if SetUp failed early, and recursive_directory_iterator throws on
    // a missing path.
    if (!fs::exists(root)) return;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // Adding the bits, instead of replacing them, leaves the other permissions as they were. A
      // directory is yielded before the iterator goes down into it, so it is opened before its
      // contents are visited.
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  std::string Batch() const { return dir_.Path() + "/batch"; }
  std::string Root() const { return dir_.Path() + "/archive"; }
  std::string Private(const char* key) const { return dir_.Path() + "/" + key + ".pem"; }
  std::string Public(const char* key) const { return dir_.Path() + "/" + key + ".pub.pem"; }
  // The child's working directory is the temporary directory, so a relative name in more, such as
  // "statement.json", is resolved there. Nothing is trusted by default: a test that wants
  // signatures checked passes --trust-key itself.
  Run_Result Run_Audit(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--audit", Root()};
    args.insert(args.end(), more.begin(), more.end());
    return Run_Program(FARE_SETTLE_EXE, args, dir_.Path());
  }
  // Runs fn with ROOT/ENTRY writable.
  template <typename Fn>
  void Change_Entry(const std::string& entry, Fn fn) const {
    // The directory needs write permission as well as its files: removing a file such as
    // paymentData_7004.txt.zst changes the directory, not the file. The entry is not sealed again
    // after fn, so later changes and audits in the same test find it writable.
    fs::permissions(Root() + "/" + entry, fs::perms::owner_all);
    for (const auto& file : fs::directory_iterator(Root() + "/" + entry)) {
      fs::permissions(file.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
    fn(Root() + "/" + entry);
  }

 protected:
  Temp_Dir dir_;
};

TEST_F(Audit, ArchiveAuditsWithThePeriodsTotals) {
  Run_Result audit = Run_Audit({"--trust-key", Public("a"), "--threads", "2"});
  ASSERT_EQ(audit.exit_status, 0) << audit.out << audit.err;
  EXPECT_EQ(audit.err, "");
  std::vector<std::string> lines = Lines_Of(audit.out);
  // Three lines for the days, then the statement's heading, its month, its period and the verdict.
  // The count is asserted fatally because the indexes below would otherwise run past the end.
  ASSERT_EQ(lines.size(), 7U) << audit.out;
  // rfind with position 0 can match at the start alone, so this is a starts-with test that does
  // not search the rest of the line. The key's fingerprint follows the prefix and differs from run
  // to run, as the keys are made anew.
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
  // One text serves both the month and the period line, because the three days lie within March
  // 2026 and so the two cover the same days.
  const std::string sums = "3 days; bus " + std::to_string(bus) + " Won, 6 records; metro " +
                           std::to_string(metro) +
                           " Won, 18 records; days with warnings: none; "
                           "corrections: 0";
  EXPECT_EQ(lines[3], "statement 2026-03-01..2026-03-03");
  EXPECT_EQ(lines[4], "month 2026-03: " + sums);
  EXPECT_EQ(lines[5], "period 2026-03-01..2026-03-03: " + sums);
  EXPECT_EQ(lines[6], "audited: 3 days");
}

}  // namespace

namespace {

// Looks for a prefix and ignores the order of lines, so that callers can leave out tails that
// vary, such as a fingerprint or a line number. False for output without lines.
bool Has_Line_Starting(const std::string& out, const std::string& start) {
  for (const std::string& line : Lines_Of(out)) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Replaces the first from in the file path by to.
void Edit(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = Read_Text(path);
  size_t at = text.find(from);
  // Stops Edit when the text is not there, so that a changed report layout shows up as a failure
  // instead of a tampering that altered nothing. It returns from Edit alone; the caller goes on.
  ASSERT_NE(at, std::string::npos) << path << ": " << from;
  text.replace(at, from.size(), to);
  Write_Text(path, text);
}

struct Tampering {
  const char* name;
  // A plain function pointer, so the lambdas given for it capture nothing and reach the archive
  // through the argument. They can call just the public members of Audit: C++ refuses a derived
  // test access to protected ones, such as dir_, through a reference to the base.
  void (*change)(const Audit& audit);
  int status;
  std::vector<std::string> lines;  // the start of a line each
};

TEST_F(Audit, EachTamperingGivesItsStatusAndNamesTheDay) {
  const Tampering cases[] = {
      {"a day removed",
       [](const Audit& a) { fs::remove_all(a.Root() + "/2026-03-02"); },
       EXIT_DIFFERS,
       {"2026-03-03: chain broken: it links to 2026-03-02, but the entry before it is "
        "2026-03-01"}},
      {"a day inserted before the first",
       [](const Audit& a) { fs::copy(a.Root() + "/2026-03-03", a.Root() + "/2026-02-28"); },
       EXIT_DIFFERS,
       {"2026-02-28: chain broken: its report is that of entry 2026-03-03, not of 2026-02-28",
        "2026-03-01: chain broken: it links to none, but the entry before it is 2026-02-28"}},
      {"a payment file altered and compressed again",
       [](const Audit& a) {
         a.Change_Entry("2026-03-02", [](const std::string& at) {
           // The new content is a well-formed zstd frame, so it decompresses and the change has to
           // be found by settling again: the input no longer matches the run, and neither does the
           // metro total. The signed report is untouched, hence EXIT_DIFFERS and not
           // EXIT_UNSIGNED.
           Write_Text(at + "/paymentData_7003.txt.zst", Zstd_Frame("7,0,0,1150,E\n8,0,0,1050,F\n"));
         });
       },
       EXIT_DIFFERS,
       {"2026-03-02: re-settlement: paymentData_7003.txt: changed since the run",
        "2026-03-02: re-settlement: Total_Metro_Data.txt: differs"}},
      {"a compressed payment file cut short",
       [](const Audit& a) {
         a.Change_Entry("2026-03-02", [](const std::string& at) {
           const std::string path = at + "/paymentData_7001.txt.zst";
           // Keeps the first 20 bytes, so the frame begins properly and then ends too soon. The
           // file has to be longer than that, since substr would return a shorter one whole.
           Write_Text(path, Read_Text(path).substr(0, 20));
         });
       },
       EXIT_DIFFERS,
       {"2026-03-02: re-settlement: fare-settle: cannot verify: paymentData_7001.txt: cannot be "
        "opened: paymentData_7001.txt.zst: the zstd frame is truncated"}},
      {"a payment file removed",
       [](const Audit& a) {
         a.Change_Entry("2026-03-02", [](const std::string& at) {
           fs::remove(at + "/paymentData_7004.txt.zst");
         });
       },
       EXIT_DIFFERS,
       {"2026-03-02: re-settlement: paymentData_7004.txt: missing since the run"}},
      {"a report edited",
       [](const Audit& a) {
         a.Change_Entry("2026-03-02", [](const std::string& at) {
           // One digit is enough for three findings: the signature no longer fits the report's
           // bytes, settling again gives 2 and not 3, and the next day's link names a report that
           // is no longer there.
           Edit(at + "/Settlement_Report.json", "\"cards\": 2", "\"cards\": 3");
         });
       },
       EXIT_UNSIGNED,
       {"2026-03-02: signature does not hold for any trusted key",
        "2026-03-02: re-settlement: Settlement_Report.json: differs at line ",
        "2026-03-03: chain broken: the report of 2026-03-02 is not the one it links to"}},
      {"a day signed again with an untrusted key",
       [](const Audit& a) { ASSERT_EQ(Sign_Entry(a.Root(), "2026-03-02", a.Private("c")), ""); },
       EXIT_UNSIGNED,
       {"2026-03-02: signature does not hold for any trusted key"}},
      {"two days swapped",
       [](const Audit& a) {
         // The swap goes through a third name because a directory cannot be renamed onto one that
         // is not empty. Both reports keep their own signatures; what betrays the swap is that the
         // entry names disagree with the reports inside.
         fs::rename(a.Root() + "/2026-03-02", a.Root() + "/swap");
         fs::rename(a.Root() + "/2026-03-03", a.Root() + "/2026-03-02");
         fs::rename(a.Root() + "/swap", a.Root() + "/2026-03-03");
       },
       EXIT_DIFFERS,
       {"2026-03-02: chain broken: its report is that of entry 2026-03-03, not of 2026-03-02",
        "2026-03-03: chain broken: its report is that of entry 2026-03-02, not of 2026-03-03"}},
  };
  // Kept beside the archive and not inside it, where the audit could take it for an entry.
  const std::string pristine = dir_.Path() + "/pristine";
  fs::copy(Root(), pristine, fs::copy_options::recursive);
  for (const Tampering& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before remove_all, which cannot delete files from a directory without write
    // permission. Rebuilding the archive for each case keeps one tampering from showing up in the
    // next.
    Unseal(Root());
    fs::remove_all(Root());
    fs::copy(pristine, Root(), fs::copy_options::recursive);
    c.change(*this);
    Run_Result audit = Run_Audit({"--trust-key", Public("a")});
    EXPECT_EQ(audit.exit_status, c.status) << audit.out << audit.err;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Has_Line_Starting(audit.out, line)) << line << "\nin:\n" << audit.out;
    }
    EXPECT_TRUE(Has_Line_Starting(audit.out, "NOT audited: ")) << audit.out;
    // Only the days named above have problems: the others still audit.
    const bool first_named = c.lines.back().rfind("2026-03-01", 0) == 0;
    EXPECT_EQ(Has_Line_Starting(audit.out, "2026-03-01: audited: "), !first_named) << audit.out;
  }
  // TearDown opens the archive alone, so this second copy has to be opened here before the
  // temporary directory is removed.
  Unseal(pristine);
}

// On a terminal (script(1) gives one) stderr shows a progress line, rewritten as each day ends;
// without one, nothing (ArchiveAuditsWithThePeriodsTotals).
TEST_F(Audit, ATerminalShowsTheProgress) {
  // With -e, script exits with the command's status, without which the check below would not see a
  // failed audit. The command's standard output goes to /dev/null inside the terminal, so what
  // script passes on is stderr alone. The expected text ends in "\r\n" because the terminal turns
  // a line feed into both characters.
  Run_Result shown = Run_Program(
      "/usr/bin/script",
      {"-qec", std::string(FARE_SETTLE_EXE) + " --audit " + Root() + " --threads 1 >/dev/null",
       "/dev/null"},
      dir_.Path());
  ASSERT_EQ(shown.exit_status, 0) << shown.out << shown.err;
  EXPECT_EQ(shown.out,
            "\raudit: 1 of 3 days re-settled\raudit: 2 of 3 days re-settled"
            "\raudit: 3 of 3 days re-settled\r\n");
}

TEST_F(Audit, AChangeOfKeyAuditsOnlyWithEachKeyTrustedForItsDays) {
  // Signing again leaves the report as it was, so the links between days still hold and the
  // signature is the only thing that changes.
  ASSERT_EQ(Sign_Entry(Root(), "2026-03-03", Private("b")), "");
  // A range may be open at either end, and its days are included: key A up to 2026-03-02 and key B
  // from 2026-03-03 cover the three days without a gap.
  const std::string a_days = Public("a") + "@..2026-03-02";
  Run_Result both =
      Run_Audit({"--trust-key", a_days, "--trust-key", Public("b") + "@2026-03-03.."});
  EXPECT_EQ(both.exit_status, 0) << both.out << both.err;
  Run_Result a_alone = Run_Audit({"--trust-key", Public("a")});
  EXPECT_EQ(a_alone.exit_status, EXIT_UNSIGNED) << a_alone.out;
  EXPECT_TRUE(Has_Line_Starting(a_alone.out, "2026-03-03: signature does not hold")) << a_alone.out;
  // Key B is now known but starts one day late. The message differs from that of a_alone, where B
  // is not given at all: here the signature is recognised and the day refused.
  Run_Result b_later =
      Run_Audit({"--trust-key", a_days, "--trust-key", Public("b") + "@2026-03-04.."});
  EXPECT_EQ(b_later.exit_status, EXIT_UNSIGNED) << b_later.out;
  // The line names key B by its fingerprint: the SHA-256 of its DER form, as openssl gives it.
  Run_Result der = Run_Program(
      "/usr/bin/openssl",
      {"pkey", "-pubin", "-in", Public("b"), "-outform", "DER", "-out", dir_.Path() + "/b.der"},
      dir_.Path());
  ASSERT_EQ(der.exit_status, 0) << der.err;
  const std::string fingerprint = Sha256_Hex(Read_Text(dir_.Path() + "/b.der"));
  EXPECT_TRUE(Has_Line_Starting(b_later.out, "2026-03-03: signature by key " + fingerprint +
                                                 ", which is trusted for 2026-03-04..any day, "
                                                 "not for 2026-03-03"))
      << b_later.out;
  EXPECT_TRUE(Has_Line_Starting(both.out, "2026-03-03: audited: signed by key " + fingerprint))
      << both.out;
}

// Returns the day's bus and metro totals from its archived report.
std::pair<long long, long long> Totals_Of(const std::string& entry_dir) {
  // Damaged JSON makes parse throw. A missing total does too: operator[] adds a null for it, which
  // get refuses to convert to a number. Either way the test fails instead of going on with zero.
  auto doc = nlohmann::json::parse(Read_Text(entry_dir + "/Settlement_Report.json"));
  return {doc["totals"]["bus_won"].get<long long>(), doc["totals"]["metro_won"].get<long long>()};
}

TEST_F(Audit, ACorrectionIsNamedWithItsDifference) {
  // SetUp used 1 to 3, so 7 gives the day other figures. Archiving a day that is already there
  // leaves the first entry in place and adds one with the suffix ".1".
  Write_Day_Batch(Batch(), 7);
  ASSERT_EQ(Archive_Day(Batch(), DAYS[1], Root(), Private("a")), "");
  ASSERT_TRUE(fs::exists(Root() + "/2026-03-02.1"));
  const auto before = Totals_Of(Root() + "/2026-03-02");
  const auto after = Totals_Of(Root() + "/2026-03-02.1");
  // Without a difference in the metro total, the checks below could not tell the correction from
  // the entry it corrects.
  ASSERT_NE(before.second, after.second);
  const std::string statement = dir_.Path() + "/statement.json";
  Run_Result audit = Run_Audit({"--trust-key", Public("a"), "--statement", "statement.json"});
  ASSERT_EQ(audit.exit_status, 0) << audit.out << audit.err;
  // Writes the sign the audit prints: 150 becomes "+150", -150 stays "-150" and 0 has no sign.
  auto difference = [](long long n) { return (n > 0 ? "+" : "") + std::to_string(n); };
  EXPECT_TRUE(Has_Line_Starting(audit.out, "correction 2026-03-02.1 of 2026-03-02: bus " +
                                               difference(after.first - before.first) +
                                               " Won, metro " +
                                               difference(after.second - before.second) + " Won"))
      << audit.out;
  EXPECT_TRUE(Has_Line_Starting(audit.out, "2026-03-02.1: audited: ")) << audit.out;
  EXPECT_EQ(Lines_Of(audit.out).back(), "audited: 3 days");
  // The period counts the corrected day by its correction; the JSON statement says the same.
  long long metro = 0;
  for (const char* entry : {"2026-03-01", "2026-03-02.1", "2026-03-03"}) {
    metro += Totals_Of(Root() + "/" + entry).second;
  }
  auto doc = nlohmann::json::parse(Read_Text(statement));
  EXPECT_EQ(doc["period"]["metro_won"].get<long long>(), metro);
  EXPECT_EQ(doc["period"]["corrections"].get<int>(), 1);
  EXPECT_EQ(doc["corrections"][0]["entry"], "2026-03-02.1");
  EXPECT_EQ(doc["corrections"][0]["metro_won_difference"].get<long long>(),
            after.second - before.second);
  EXPECT_EQ(doc["exit_status"].get<int>(), 0);
  // Three days but four entries: the corrected day counts once in the period, while its original
  // entry stays listed.
  EXPECT_EQ(doc["entries"].size(), 4U);
  // fare-report over the archive's entries, as ROOT/*/ gives them, shows each day once.
  const std::string fare_report =
      (fs::path(FARE_SETTLE_EXE).parent_path() / "fare-report").string();
  // The shell takes the program as $0 and the archive as $1. The quotes keep both paths whole,
  // while the pattern outside them expands, and its final slash limits it to directories.
  Run_Result page =
      Run_Program("/bin/sh", {"-c", "\"$0\" \"$1\"/*/", fare_report, Root()}, dir_.Path());
  ASSERT_EQ(page.exit_status, 0) << page.err;
  EXPECT_NE(page.out.find("This page holds 3 days."), std::string::npos);
  EXPECT_NE(page.out.find(">2026-03-02.1<"), std::string::npos);
}

TEST_F(Audit, FromChecksItsFirstDaysLinkToTheDayBefore) {
  Run_Result one = Run_Audit({"--from", "2026-03-02", "--to", "2026-03-02"});
  EXPECT_EQ(one.exit_status, 0) << one.out << one.err;
  EXPECT_EQ(Lines_Of(one.out).front().rfind("2026-03-02: audited: ", 0), 0U) << one.out;
  EXPECT_EQ(Lines_Of(one.out).back(), "audited: 1 days");
  Change_Entry("2026-03-01", [](const std::string& at) {
    // A space after the key leaves the JSON's meaning unchanged but not its bytes, so this shows
    // that the link covers the report as written, not its figures.
    Edit(at + "/Settlement_Report.json", "\"started\"", "\"started\" ");
  });
  Run_Result broken = Run_Audit({"--from", "2026-03-02"});
  EXPECT_EQ(broken.exit_status, EXIT_DIFFERS) << broken.out;
  EXPECT_TRUE(Has_Line_Starting(
      broken.out, "2026-03-02: chain broken: the report of 2026-03-01 is not the one it links to"))
      << broken.out;
  // The altered day lies before --from: it is read to check the link, but gets no line of its own.
  EXPECT_FALSE(Has_Line_Starting(broken.out, "2026-03-01")) << broken.out;
}

TEST_F(Audit, VerifyProvesOneArchivedEntry) {
  // Started in "/", so the entry is found through -C and not through the working directory.
  Run_Result verified = Run_Program(
      FARE_SETTLE_EXE, {"--verify", "-C", Root() + "/2026-03-02", "--trust-key", Public("a")}, "/");
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  EXPECT_TRUE(Has_Line_Starting(verified.out, "trans_history.txt: matches the report's digest"))
      << verified.out;
  EXPECT_TRUE(Has_Line_Starting(verified.out, "Settlement_Report.json: matches"));
  EXPECT_TRUE(Has_Line_Starting(verified.out, "Settlement_Report.html: matches"));
  EXPECT_EQ(Lines_Of(verified.out).back(), "verified");
}

// A day written in another format: its figures are compared, its renderings are not.
TEST_F(Audit, AnotherFormatsRenderingIsNotComparedItsFiguresAre) {
  Change_Entry("2026-03-02", [](const std::string& at) {
    Edit(at + "/Settlement_Report.json", "\"format\": 1", "\"format\": 0");
    // The extra space would count as a difference if the text report were compared. No --trust-key
    // is given, so the edited JSON report does not fail on its signature.
    Edit(at + "/Settlement_Report.txt", "status: ", "status:  ");
  });
  Run_Result old = Run_Program(FARE_SETTLE_EXE, {"--verify", "-C", Root() + "/2026-03-02"}, "/");
  EXPECT_EQ(old.exit_status, 0) << old.out << old.err;
  EXPECT_TRUE(
      Has_Line_Starting(old.out, "Settlement_Report.txt: not compared: written in format 0"))
      << old.out;
  Change_Entry("2026-03-02", [](const std::string& at) {
    // Puts a 1 before the first such amount, so 250 would become 1250. The format is still 0 from
    // the change above, which shows that another format excuses the renderings but not the
    // figures.
    Edit(at + "/Settlement_Report.json", "\"paid_won\": ", "\"paid_won\": 1");
  });
  Run_Result figure = Run_Program(FARE_SETTLE_EXE, {"--verify", "-C", Root() + "/2026-03-02"}, "/");
  EXPECT_EQ(figure.exit_status, EXIT_DIFFERS) << figure.out;
  EXPECT_TRUE(Has_Line_Starting(figure.out, "Settlement_Report.json: figures differ at transfer."))
      << figure.out;
}

}  // namespace

namespace {

// Two days archived by this version, kept in the repository with the public half of the key that
// signed them: a later version must still audit them, figures, chain and signatures alike.
TEST(AuditKeptArchive, DaysArchivedByThisVersionStillAudit) {
  // Audited in place, without a copy, and nothing here changes its permissions or contents.
  const std::string kept = std::string(FARE_SOURCE_DIR) + "/tests/control/archived";
  Run_Result audit =
      Run_Program(FARE_SETTLE_EXE,
                  {"--audit", kept, "--trust-key",
                   std::string(FARE_SOURCE_DIR) + "/tests/control/archived-key.pub.pem"},
                  "/");
  ASSERT_EQ(audit.exit_status, 0) << audit.out << audit.err;
  EXPECT_TRUE(Has_Line_Starting(audit.out, "2026-01-15: audited: signed by key ")) << audit.out;
  EXPECT_TRUE(Has_Line_Starting(audit.out, "2026-01-16: audited: signed by key ")) << audit.out;
  const auto first = Totals_Of(kept + "/2026-01-15"), second = Totals_Of(kept + "/2026-01-16");
  EXPECT_TRUE(Has_Line_Starting(audit.out, "period 2026-01-15..2026-01-16: 2 days; bus " +
                                               std::to_string(first.first + second.first) + " Won"))
      << audit.out;
  // The list starts right after the colon and ends at the semicolon, so this also proves that
  // 2026-01-15 has no warnings.
  EXPECT_NE(audit.out.find("days with warnings: 2026-01-16;"), std::string::npos) << audit.out;
  EXPECT_EQ(Lines_Of(audit.out).back(), "audited: 2 days");
}

}  // namespace

namespace {

// A command line --audit cannot take, or a ROOT that is not a directory: status 2 and one line.
TEST(AuditCommandLine, ProblemsGiveStatusTwoAndOneLine) {
  // The relative names below and the child's directory must be the same place, which relies on
  // Temp_Dir making itself the current directory.
  Temp_Dir dir;
  fs::create_directory("root");
  Write_Text("file", "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The first six fail on the options alone: 2026-02-30 has the right form but is no day of the
  // calendar, and k.pem need not exist for its range to be refused. The last two parse well and
  // fail on ROOT, so their messages do not point to the help.
  const Case cases[] = {
      {{"--audit"},
       "fare-settle: option --audit needs a value; try 'fare-settle --audit --help'\n"},
      {{"--audit", "root", "--from", "2026-02-30"},
       "fare-settle: option --from needs a day as YYYY-MM-DD, not '2026-02-30'; try 'fare-settle "
       "--audit --help'\n"},
      {{"--audit", "root", "--from", "2026-03-02", "--to", "2026-03-01"},
       "fare-settle: option --from 2026-03-02 comes after --to 2026-03-01; try 'fare-settle "
       "--audit --help'\n"},
      {{"--audit", "root", "--trust-key", "k.pem@2026-03..2026-04-01"},
       "fare-settle: option --trust-key needs days as YYYY-MM-DD after '@', not '2026-03'; try "
       "'fare-settle --audit --help'\n"},
      {{"--audit", "root", "--threads", "0"},
       "fare-settle: option --threads needs a whole number from 1 to 256, not '0'; try "
       "'fare-settle --audit --help'\n"},
      {{"--audit", "root", "-C", "root"},
       "fare-settle: unknown option '-C'; try 'fare-settle --audit --help'\n"},
      {{"--audit", "missing"}, "fare-settle: missing: cannot audit: not a directory\n"},
      {{"--audit", "file"}, "fare-settle: file: cannot audit: not a directory\n"},
  };
  for (const Case& c : cases) {
    Run_Result run = Run_Program(FARE_SETTLE_EXE, c.args, dir.Path());
    EXPECT_EQ(run.exit_status, 2) << c.args.back();
    // Compares the whole of stderr, so a second line would fail as well as a wrong one.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // The help, also where --audit would take it as its value.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--audit", "--help"},
                                               std::vector<std::string>{"--audit", "root", "-h"}}) {
    Run_Result help = Run_Program(FARE_SETTLE_EXE, args, dir.Path());
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("Usage: fare-settle --audit ROOT", 0), 0U) << help.out;
  }
  // An archive without a day in the period cannot be audited.
  Run_Result empty = Run_Program(FARE_SETTLE_EXE, {"--audit", "root"}, dir.Path());
  // Status 1 and not 2, since the command line is valid and ROOT is a directory; it merely holds
  // nothing to audit.
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.err, "fare-settle: cannot audit: root: no archived day in the period\n");
}

}  // namespace
