// SPDX-License-Identifier: Apache-2.0
// The keys of --sign-key and --trust-key on the real program: a relative key is taken from the
// directory the command was started in, never the batch directory of -C; a key that others could
// change or replace (its file, a directory or a link on its way writable by the group or others)
// is refused with exit status 2 before anything is done; a sticky directory such as /tmp is safe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/Batch_Files.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr char OPENSSL[] = "/usr/bin/openssl";

// Makes an Ed25519 key pair with openssl in dir: NAME.pem (mode 0600) and NAME.pub.pem (0644).
void Make_Key(const std::string& dir, const std::string& name) {
  const std::string key = dir + "/" + name + ".pem";
  ASSERT_EQ(
      Run_Program(OPENSSL, {"genpkey", "-algorithm", "ed25519", "-out", key}, dir).exit_status, 0);
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  const std::string pub = dir + "/" + name + ".pub.pem";
  ASSERT_EQ(Run_Program(OPENSSL, {"pkey", "-in", key, "-pubout", "-out", pub}, dir).exit_status, 0);
  fs::permissions(pub, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
}

// A batch in DIR/batch with the go-ahead given, the keys in DIR/keys (key, and other).
class Keys : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("batch");
    fs::create_directory("keys");
    fs::current_path("batch");
    Copy_Typical_Batch();
    Write_Text(FLAG_FILE, "1");
    fs::current_path("..");
    Make_Key(Keys_Dir(), "key");
    Make_Key(Keys_Dir(), "other");
  }
  std::string Keys_Dir() const { return dir_.Path() + "/keys"; }
  std::string Batch() const { return dir_.Path() + "/batch"; }
  // Signs the batch with keys/key.pem, started in keys.
  void Sign() {
    Run_Result run =
        Run_Program(FARE_SETTLE_EXE, {"-C", Batch(), "--sign-key", "key.pem"}, Keys_Dir());
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }

  Temp_Dir dir_;
};

TEST_F(Keys, RelativeKeysAreTakenFromTheStartingDirectoryNotTheBatch) {
  // The batch holds keys of its own under the same names: the other pair.
  fs::copy_file("keys/other.pem", "batch/key.pem");
  fs::copy_file("keys/other.pub.pem", "batch/key.pub.pem");
  fs::permissions("batch/key.pem", fs::perms::owner_read | fs::perms::owner_write);
  Sign();
  // openssl holds the signature to keys/key.pub.pem: the run signed with keys/key.pem.
  Run_Result openssl = Run_Program(
      OPENSSL,
      {"pkeyutl", "-verify", "-pubin", "-inkey", Keys_Dir() + "/key.pub.pem", "-rawin", "-in",
       Batch() + "/" + REPORT_JSON_FILE, "-sigfile", Batch() + "/" + REPORT_SIG_FILE},
      Keys_Dir());
  EXPECT_EQ(openssl.exit_status, 0) << openssl.out << openssl.err;
  Run_Result verified = Run_Program(
      FARE_SETTLE_EXE, {"-C", Batch(), "--verify", "--trust-key", "key.pub.pem"}, Keys_Dir());
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  // Started in the batch, the same relative name is the batch's own key, which signed nothing.
  fs::permissions("batch", fs::perms::owner_all);
  Run_Result inside =
      Run_Program(FARE_SETTLE_EXE, {"--verify", "--trust-key", "key.pub.pem"}, Batch());
  EXPECT_EQ(inside.exit_status, 5) << inside.out << inside.err;
}

struct Unsafe_Case {
  const char* name;
  std::function<void()> make;  // run in the test's directory
  const char* option;
  const char* key;       // relative to the test's directory
  const char* at_fault;  // what the refusal names, relative to the test's directory
  const char* why;
};

void PrintTo(const Unsafe_Case& c, std::ostream* os) { *os << c.name; }

const fs::perms OWNER_ONLY = fs::perms::owner_all;
const fs::perms GROUP_WRITES = fs::perms::owner_all | fs::perms::group_all;

const Unsafe_Case UNSAFE_CASES[] = {
    {"TrustKeyInTheBatchDirectory",
     [] {
       fs::copy_file("keys/key.pub.pem", "batch/key.pub.pem");
       fs::permissions("batch", GROUP_WRITES | fs::perms::set_gid);  // as the daily run's
     },
     "--trust-key", "batch/key.pub.pem", "the directory batch", "(mode 2770)"},
    {"TrustKeyInAGroupWritableDirectory", [] { fs::permissions("keys", GROUP_WRITES); },
     "--trust-key", "keys/key.pub.pem", "the directory keys", "(mode 0770)"},
    {"SignKeyInADirectoryOthersMayWrite",
     [] { fs::permissions("keys", fs::perms::others_write, fs::perm_options::add); }, "--sign-key",
     "keys/key.pem", "the directory keys", "(mode 0757)"},
    {"TrustKeyFileGroupWritable",
     [] { fs::permissions("keys/key.pub.pem", fs::perms::group_write, fs::perm_options::add); },
     "--trust-key", "keys/key.pub.pem", "keys/key.pub.pem", "(mode 0664)"},
    {"LinkInAGroupWritableDirectory",
     [] {
       fs::create_directory("links");
       fs::create_symlink("../keys/key.pub.pem", "links/pub.pem");
       fs::permissions("links", GROUP_WRITES);
     },
     "--trust-key", "links/pub.pem", "the directory links", "(mode 0770)"},
    {"LinkToAKeyInAGroupWritableDirectory",
     [] {
       fs::create_symlink("batch/key.pub.pem", "pub.pem");
       fs::copy_file("keys/key.pub.pem", "batch/key.pub.pem");
       fs::permissions("batch", GROUP_WRITES);
     },
     "--trust-key", "pub.pem", "the directory batch", "(mode 0770)"},
};

class UnsafeKey : public Keys, public testing::WithParamInterface<Unsafe_Case> {};

TEST_P(UnsafeKey, IsRefusedWithStatus2AndNothingIsDone) {
  const Unsafe_Case& c = GetParam();
  if (std::string(c.option) == "--trust-key") Sign();
  Write_Text("batch/enable.txt", "1");
  c.make();
  const auto before = Directory_State(Batch());
  std::vector<std::string> args = {"-C", Batch(), c.option, c.key};
  if (std::string(c.option) == "--trust-key") args.emplace_back("--verify");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, args, dir_.Path());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  const std::string at_fault = c.at_fault;
  const std::string named = at_fault.rfind("the directory ", 0) == 0
                                ? "the directory " + dir_.Path() + "/" + at_fault.substr(14)
                                : dir_.Path() + "/" + at_fault;
  EXPECT_EQ(run.err, "fare-settle: " + std::string(c.option) + " " + c.key + ": refused: " + named +
                         " may be written by its group or others " + c.why +
                         ", who could put another file in its place\n");
  EXPECT_EQ(Directory_State(Batch()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeKey, testing::ValuesIn(UNSAFE_CASES),
                         [](const testing::TestParamInfo<Unsafe_Case>& param) {
                           return param.param.name;
                         });

// A directory anyone may write but whose sticky bit keeps them from renaming or removing what
// they do not own, such as /tmp, is safe.
TEST_F(Keys, AStickyDirectoryIsSafe) {
  fs::create_directory("sticky");
  fs::copy_file("keys/key.pub.pem", "sticky/key.pub.pem");
  fs::permissions("sticky", fs::perms::all | fs::perms::sticky_bit);
  Sign();
  Run_Result verified =
      Run_Program(FARE_SETTLE_EXE, {"-C", Batch(), "--verify", "--trust-key", "sticky/key.pub.pem"},
                  dir_.Path());
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  // Without the sticky bit the same directory is refused.
  fs::permissions("sticky", fs::perms::all);
  Run_Result refused =
      Run_Program(FARE_SETTLE_EXE, {"-C", Batch(), "--verify", "--trust-key", "sticky/key.pub.pem"},
                  dir_.Path());
  EXPECT_EQ(refused.exit_status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("(mode 0777)"), std::string::npos) << refused.err;
}

// A key, or a directory on its way, that belongs to another user is theirs to change.
TEST_F(Keys, AKeyOrADirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t NOBODY = 65534;
  Sign();
  for (const char* given : {"keys/key.pub.pem", "keys"}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(chown(given, NOBODY, NOBODY), 0);
    Run_Result run =
        Run_Program(FARE_SETTLE_EXE, {"-C", Batch(), "--verify", "--trust-key", "keys/key.pub.pem"},
                    dir_.Path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    const std::string named =
        std::string(given) == "keys" ? "the directory " + Keys_Dir() : Keys_Dir() + "/key.pub.pem";
    EXPECT_EQ(run.err, "fare-settle: --trust-key keys/key.pub.pem: refused: " + named +
                           " is owned by user 65534, neither root nor this user, who could put "
                           "another file in its place\n");
    ASSERT_EQ(chown(given, 0, 0), 0);
  }
}

TEST_F(Keys, AMissingKeyIsRefusedNamingIt) {
  Run_Result run =
      Run_Program(FARE_SETTLE_EXE, {"-C", Batch(), "--sign-key", "keys/no-such.pem"}, dir_.Path());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "fare-settle: --sign-key keys/no-such.pem: refused: " + dir_.Path() +
                         "/keys/no-such.pem: cannot be examined: No such file or directory\n");
  EXPECT_EQ(Read_Text("batch/enable.txt"), "1");
}

}  // namespace
