// SPDX-License-Identifier: Apache-2.0
// Archive entries from real runs, for the audit's tests.
#include "support/Archive_Entries.h"

#include <zstd.h>

#include <filesystem>

#include "batch/Batch_Files.h"
#include "platform/Sha256.h"
#include "support/Child_Process.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

constexpr char OPENSSL[] = "/usr/bin/openssl";

// Makes every file of dir, and dir, read-only (entry) or writable again.
void Seal(const std::string& dir, bool sealed) {
  using fs::perms;
  // The directory keeps its execute bit in both states, because without it the files inside could
  // not be reached by path. Sealed, it has no write bit, so entries cannot be created, renamed or
  // deleted in it.
  fs::permissions(
      dir, sealed ? perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec
                  : perms::owner_all);
  // Only direct children are changed; the walk does not descend into subdirectories.
  for (const auto& file : fs::directory_iterator(dir)) {
    fs::permissions(file.path(), sealed ? perms::owner_read | perms::group_read
                                        : perms::owner_read | perms::owner_write);
  }
}

}  // namespace

void Make_Key_Pair(const std::string& dir, const std::string& name) {
  const std::string key = dir + "/" + name + ".pem";
  Run_Program(OPENSSL, {"genpkey", "-algorithm", "ed25519", "-out", key}, dir);
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  Run_Program(OPENSSL, {"pkey", "-in", key, "-pubout", "-out", dir + "/" + name + ".pub.pem"}, dir);
}

std::string Sha256_Hex(const std::string& bytes) {
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Hex_Digest();
}

std::string Zstd_Frame(const std::string& text) {
  // The bound is the worst-case size of a one-pass compression, so incompressible text still fits;
  // the excess is cut off below.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  (void)ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  size_t n = ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  // A zstd error becomes an empty string. Even empty text compresses to a frame with a header, so
  // an empty return always means failure.
  out.resize(ZSTD_isError(n) != 0U ? 0 : n);
  return out;
}

void Write_Day_Batch(const std::string& dir, int variant) {
  const std::string v = std::to_string(variant);
  // The variant changes only card B's name and the fare of card E: variant 0 gives E 1050, variant
  // 2 gives B2 and 1250.
  const std::string lines[PAYMENT_FILE_COUNT] = {
      "1,1,0,1050,A\n3,1,0,500,B" + v + "\n",
      "2,0,0,250,A\n4,0,0,1050,B" + v + "\n",
      "6,0,0,1050,D\n",
      "7,0,0," + std::to_string(1050 + variant * 100) + ",E\n",
      "9,0,0,1050,C\n",
      "10,0,0,1050,D\n"};
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) Write_Text(dir + "/" + PAYMENT_FILES[i], lines[i]);
}

std::string Sign_Entry(const std::string& root, const std::string& entry,
                       const std::string& key_pem) {
  const std::string at = root + "/" + entry;
  // openssl creates or replaces the signature inside the entry, so the directory and its files
  // must be writable first.
  Seal(at, false);
  Run_Result signed_now =
      Run_Program(OPENSSL,
                  {"pkeyutl", "-sign", "-rawin", "-inkey", key_pem, "-in",
                   at + "/" + REPORT_JSON_FILE, "-out", at + "/" + REPORT_SIG_FILE},
                  at);
  // Sealing comes before the exit status is looked at, so a failed signing also leaves the entry
  // read-only.
  Seal(at, true);
  return signed_now.exit_status == 0 ? std::string() : "openssl: " + signed_now.err;
}

std::string Archive_Day(const std::string& dir, const std::string& day, const std::string& root,
                        const std::string& key_pem) {
  // An existing root keeps its permissions and earlier entries, so successive days can share one
  // archive.
  if (!fs::exists(root)) {
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);
  }
  Write_Text(dir + "/" + FLAG_FILE, "1");
  Run_Result run =
      Run_Program(FARE_SETTLE_EXE, {"--date", day, "--archive", root, "--sign-key", key_pem}, dir);
  // The prefix keeps a failure distinguishable from success even when the program wrote nothing to
  // stderr.
  return run.exit_status == 0 ? std::string() : "fare-settle: " + run.err;
}
