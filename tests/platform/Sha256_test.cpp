// SPDX-License-Identifier: Apache-2.0
// SHA-256 known answers: the empty input, "abc", and a million 'a' fed in uneven pieces.
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    Sha256 whole;
    whole.Update(c.input.data(), c.input.size());
    EXPECT_EQ(whole.Hex_Digest(), c.digest);
    // The same bytes in pieces of 1, 63, 64, 65, ... bytes give the same digest.
    Sha256 pieces;
    size_t at = 0;
    for (size_t n = 1; at < c.input.size(); n = n * 2 + 61) {
      size_t take = std::min(n, c.input.size() - at);
      pieces.Update(c.input.data() + at, take);
      at += take;
    }
    EXPECT_EQ(pieces.Hex_Digest(), c.digest);
  }
}

}  // namespace
