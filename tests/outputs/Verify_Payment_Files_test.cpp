// SPDX-License-Identifier: Apache-2.0
// Payment_File_Verdict: each way a payment file can stand against the run's record of it, and
// a report that does not list a file.
#include "outputs/Verify_Payment_Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plain comparisons of a file's recorded state with its present one, so no payment file is created
// or hashed. Two made-up digests are enough to tell equal bytes from different ones; each has 64
// characters, the length of a SHA-256 in hex.
const std::string SHA_A(64, 'a');
const std::string SHA_B(64, 'b');

TEST(VerifyPaymentFiles, EachStandingHasItsVerdict) {
  struct Case {
    const char* name;
    Reported_File at_run;
    File_Digest now;
    const char* verdict;
  };
  // A new size is reported alone (1204 -> 1190) although the digests differ too; the digest is
  // named only when the sizes agree.
  const Case cases[] = {
      {"the same bytes", {"f", true, 1204, SHA_A}, {true, false, 1204, SHA_A}, "matches"},
      {"missing at the run and now", {"f", false, 0, ""}, {false, false, 0, ""}, "matches"},
      {"shorter",
       {"f", true, 1204, SHA_A},
       {true, false, 1190, SHA_B},
       "changed since the run (size 1204 -> 1190)"},
      {"same size, other bytes",
       {"f", true, 1204, SHA_A},
       {true, false, 1204, SHA_B},
       "changed since the run (same size 1204, other SHA-256)"},
      {"emptied",
       {"f", true, 1204, SHA_A},
       {true, false, 0, SHA_B},
       "changed since the run (size 1204 -> 0)"},
      {"missing now",
       {"f", true, 1204, SHA_A},
       {false, false, 0, ""},
       "missing since the run (size 1204 at the run)"},
      {"present now",
       {"f", false, 0, ""},
       {true, false, 0, SHA_B},
       "present since the run (missing at the run, size 0 now)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool differs = false;
    EXPECT_EQ(Payment_File_Verdict(c.at_run, c.now, &differs), c.verdict);
    // The flag must go with the text: a file missing both times matches, so it is no difference.
    EXPECT_EQ(differs, std::string(c.verdict) != "matches");
  }
}

TEST(VerifyPaymentFiles, FindsAFileByName) {
  const std::vector<Reported_File> files = {{"a.txt", true, 1, SHA_A}, {"b.txt", false, 0, ""}};
  // A listed file is found even when it was missing at the run; null means only that the name is
  // not listed. The assertion guards the dereference below.
  ASSERT_NE(Find_Reported_File(files, "b.txt"), nullptr);
  EXPECT_FALSE(Find_Reported_File(files, "b.txt")->present);
  EXPECT_EQ(Find_Reported_File(files, "c.txt"), nullptr);
}

}  // namespace
