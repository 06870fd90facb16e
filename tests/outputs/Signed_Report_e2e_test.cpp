// SPDX-License-Identifier: Apache-2.0
// The signed report with the real program and openssl: --sign-key writes Settlement_Report.sig,
// which openssl accepts and --verify --trust-key holds the directory to; every forgery of the
// report, however consistent, gives status 5; a private key others may read is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch_Files.h"
#include "platform/Sha256.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_UNSIGNED = 5;
constexpr char OPENSSL[] = "/usr/bin/openssl";

void Write_Batch(const std::string& dir) {
  const char* const lines[PAYMENT_FILE_COUNT] = {"1,1,0,1050,A\n3,1,0,500,B\n",
                                                 "2,0,0,250,A\n4,0,0,1050,B\n",
                                                 "6,0,0,1050,D\n",
                                                 "7,0,0,1050,E\n",
                                                 "9,0,0,1050,C\n",
                                                 "10,0,0,1050,D\n"};
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(dir + "/" + PAYMENT_FILES[i], lines[i]);
}

// Makes an Ed25519 key pair with openssl: DIR/NAME.pem (mode 0600) and DIR/NAME.pub.pem.
void Make_Key(const std::string& dir, const std::string& name) {
  const std::string key = dir + "/" + name + ".pem";
  ASSERT_EQ(
      Run_Program(OPENSSL, {"genpkey", "-algorithm", "ed25519", "-out", key}, dir).exit_status, 0);
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Run_Program(OPENSSL,
                        {"pkey", "-in", key, "-pubout", "-out", dir + "/" + name + ".pub.pem"}, dir)
                .exit_status,
            0);
}

std::string Sha256_Of(const std::string& bytes) {
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Hex_Digest();
}

void Replace(std::string* text, const std::string& from, const std::string& to) {
  size_t at = text->find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text->replace(at, from.size(), to);
}

Run_Result Verify_With(const std::string& dir, const std::string& pub) {
  return Run_Program(FARE_SETTLE_EXE, {"-C", dir, "--verify", "--trust-key", pub}, "/");
}

// A settled, signed batch in DIR/batch, keys in DIR.
class SignedReport : public testing::Test {
 protected:
  void SetUp() override {
    batch_ = keys_.Path() + "/batch";
    fs::create_directory(batch_);
    Make_Key(keys_.Path(), "key");
    Make_Key(keys_.Path(), "other");
    Write_Batch(batch_);
    Write_Text(batch_ + "/enable.txt", "1");
    Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--sign-key", Key()}, batch_);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    key_text_ = Read_Text(Key());
    EXPECT_EQ(run.out.find("PRIVATE"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  std::string Key() const { return keys_.Path() + "/key.pem"; }
  std::string Pub() const { return keys_.Path() + "/key.pub.pem"; }
  std::string In_Batch(const char* name) const { return batch_ + "/" + name; }

  Temp_Dir keys_;
  std::string batch_;
  std::string key_text_;
};

TEST_F(SignedReport, OpensslAcceptsItAndItVerifiesWithTheRightKey) {
  EXPECT_EQ(fs::file_size(In_Batch(REPORT_SIG_FILE)), 64u);
  Run_Result openssl =
      Run_Program(OPENSSL,
                  {"pkeyutl", "-verify", "-pubin", "-inkey", Pub(), "-rawin", "-in",
                   In_Batch(REPORT_JSON_FILE), "-sigfile", In_Batch(REPORT_SIG_FILE)},
                  batch_);
  EXPECT_EQ(openssl.exit_status, 0) << openssl.out << openssl.err;
  Run_Result verified = Verify_With(batch_, Pub());
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out.rfind("Settlement_Report.sig: holds for the trusted key\n", 0), 0u)
      << verified.out;
  EXPECT_EQ(verified.out.substr(verified.out.size() - 9), "verified\n") << verified.out;
  // The key is never written into the batch.
  for (const auto& entry : fs::directory_iterator(batch_)) {
    EXPECT_EQ(Read_Text(entry.path().string()).find(key_text_.substr(28, 40)), std::string::npos)
        << entry.path();
  }
}

TEST_F(SignedReport, EveryForgeryGivesItsOwnStatus) {
  struct Forgery {
    const char* name;
    std::function<void()> make;
    const char* why;
  };
  const std::string json_path = In_Batch(REPORT_JSON_FILE);
  const std::string sig_path = In_Batch(REPORT_SIG_FILE);
  const std::string other = keys_.Path() + "/other.pub.pem";
  bool use_other = false;
  const Forgery forgeries[] = {
      {"another key", [&] { use_other = true; }, "does not hold"},
      {"no signature", [&] { fs::remove(sig_path); }, "missing"},
      {"a truncated signature", [&] { Write_Text(sig_path, Read_Text(sig_path).substr(0, 63)); },
       "does not hold"},
      {"one byte of the JSON changed",
       [&] {
         std::string json = Read_Text(json_path);
         Replace(&json, "\"status\": \"settled\"", "\"status\": \"settlec\"");
         Write_Text(json_path, json);
       },
       "does not hold"},
      {"a payment file changed with its digest",
       [&] {
         // An ordinary fare's card id changes: totals and transfers stay, the digest is redone.
         const std::string file = In_Batch("paymentData_7003.txt");
         std::string old_sha = Sha256_Of(Read_Text(file));
         Write_Text(file, "7,0,0,1050,X\n");
         // The digest is redone in all three reports, as a careful forger would.
         for (const char* name : {REPORT_FILE, REPORT_JSON_FILE, REPORT_HTML_FILE}) {
           std::string report = Read_Text(In_Batch(name));
           Replace(&report, old_sha, Sha256_Of("7,0,0,1050,X\n"));
           Write_Text(In_Batch(name), report);
         }
         // Without the trusted key this forgery verifies: the report's own digests are trusted.
         Run_Result untrusted = Run_Program(FARE_SETTLE_EXE, {"-C", batch_, "--verify"}, "/");
         EXPECT_EQ(untrusted.exit_status, 0) << untrusted.out << untrusted.err;
       },
       "does not hold"},
      {"a payment file deleted and marked missing",
       [&] {
         fs::remove(In_Batch("paymentData_7005.txt"));
         std::string json = Read_Text(json_path);
         size_t at = json.find("\"name\": \"paymentData_7005.txt\"");
         ASSERT_NE(at, std::string::npos);
         size_t status = json.find("\"status\": \"present\"", at);
         ASSERT_NE(status, std::string::npos);
         json.replace(status, 19, "\"status\": \"missing\"");
         Write_Text(json_path, json);
       },
       "does not hold"},
  };
  const std::string saved = keys_.Path() + "/saved";
  fs::copy(batch_, saved, fs::copy_options::recursive);
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.name);
    fs::remove_all(batch_);
    fs::copy(saved, batch_, fs::copy_options::recursive);
    use_other = false;
    f.make();
    Run_Result verified = Verify_With(batch_, use_other ? other : Pub());
    EXPECT_EQ(verified.exit_status, EXIT_UNSIGNED) << verified.out << verified.err;
    EXPECT_EQ(verified.out.rfind(std::string("Settlement_Report.sig: ") + f.why, 0), 0u)
        << verified.out;
    EXPECT_NE(verified.out.find("\nNOT verified: the report's signature does not hold\n"),
              std::string::npos)
        << verified.out;
  }
}

// A payment file swapped back and forth by rename, between the genuine file and a forgery of the
// same size that settles to the same totals, while --verify --trust-key runs over the forgery's
// trans_history.txt: since a verification digests the very bytes it settles, no check verifies.
TEST_F(SignedReport, AFileSwappedDuringVerificationNeverVerifies) {
  const std::string dir = keys_.Path() + "/swapped";
  fs::create_directory(dir);
  // Card B pays a discounted bus fare and has all its records in the bus file.
  const std::string genuine = "1,1,0,1050,A\n3,1,0,500,B\n5,1,0,1050,B\n";
  std::string forged = genuine;
  Replace(&forged, "500,B\n5,1,0,1050,B", "500,Y\n5,1,0,1050,Y");
  Write_Text(dir + "/" + PAYMENT_FILES[0], genuine);
  for (int i = 1; i < PAYMENT_FILE_COUNT; ++i) Write_Text(dir + "/" + PAYMENT_FILES[i], "");
  Write_Text(dir + "/enable.txt", "1");
  ASSERT_EQ(Run_Program(FARE_SETTLE_EXE, {"--sign-key", Key()}, dir).exit_status, 0);
  std::string history = Read_Text(dir + "/" + TRANS_HISTORY_FILE);
  Replace(&history, ",B\n", ",Y\n");
  Replace(&history, ",B\n", ",Y\n");
  Write_Text(dir + "/" + TRANS_HISTORY_FILE, history);
  const std::string bus = dir + "/" + PAYMENT_FILES[0];
  const std::string other = keys_.Path() + "/other.txt";
  Write_Text(other, forged);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, bus.c_str(), RENAME_EXCHANGE);
  });
  int verified = 0, checks = 300;
  for (int k = 0; k < checks; ++k) {
    Run_Result run = Verify_With(dir, Pub());
    if (run.exit_status == 0 || run.out.find("\nverified") != std::string::npos) ++verified;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(verified, 0) << "of " << checks << " checks";
  // Once the swaps stop, with the genuine file in place, the forged trans_history.txt differs.
  if (Read_Text(bus) != genuine) {
    ASSERT_EQ(std::rename(other.c_str(), bus.c_str()), 0);
  }
  EXPECT_EQ(Verify_With(dir, Pub()).exit_status, 4);
}

// A signed run that fails after its wait leaves no signature: it could only be of an earlier
// report.
TEST_F(SignedReport, AFailedRunRemovesTheSignature) {
  fs::remove(In_Batch(METRO_TOTAL_FILE));
  fs::create_directory(In_Batch(METRO_TOTAL_FILE));
  Write_Text(In_Batch(FLAG_FILE), "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--sign-key", Key()}, batch_);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_FALSE(fs::exists(In_Batch(REPORT_SIG_FILE)));
  EXPECT_EQ(Read_Text(In_Batch(REPORT_FILE)).rfind("status: failed: ", 0), 0u);
}

TEST(SignKey, AKeyOthersMayReadIsRefusedAndNothingIsDone) {
  Temp_Dir dir;
  Make_Key(dir.Path(), "key");
  const std::string batch = dir.Path() + "/batch";
  fs::create_directory(batch);
  Write_Batch(batch);
  Write_Text(batch + "/enable.txt", "1");
  for (fs::perms extra : {fs::perms::group_read, fs::perms::others_read}) {
    fs::permissions(dir.Path() + "/key.pem",
                    fs::perms::owner_read | fs::perms::owner_write | extra);
    Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--sign-key", dir.Path() + "/key.pem"}, batch);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("key.pem: the private key may be read by others than its owner (mode "
                           "06"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("PRIVATE"), std::string::npos);
    EXPECT_FALSE(fs::exists(batch + "/Total_Bus_Data.txt"));
    EXPECT_EQ(Read_Text(batch + "/enable.txt"), "1");
  }
}

TEST(SignKey, AFileThatIsNotAnEd25519PrivateKeyIsRefused) {
  Temp_Dir dir;
  Write_Text("key.pem",
             "-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n");
  fs::permissions("key.pem", fs::perms::owner_read | fs::perms::owner_write);
  Write_Text("enable.txt", "1");
  Run_Result run = Run_Program(FARE_SETTLE_EXE, {"--sign-key", "key.pem"}, dir.Path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "fare-settle: key.pem: not an unencrypted private key in PEM; nothing was done\n");
}

}  // namespace
