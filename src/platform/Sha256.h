// SPDX-License-Identifier: Apache-2.0
// SHA-256 digests of byte streams, from the system's own implementation: OpenSSL's libcrypto on
// Linux, CNG (BCrypt) on Windows. Used to name exactly which payment files a run settled.
#pragma once

#include <cstddef>
#include <string>

class Sha256 {
 public:
  // Starts a digest. Throws std::bad_alloc or std::runtime_error when the library cannot start
  // one.
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  // Adds n bytes. Throws std::runtime_error when the library fails.
  void Update(const char* data, size_t n);
  // Ends the digest and returns it as 64 lower-case hex digits. Update may not follow.
  std::string Hex_Digest();

 public:
  struct State;  // the library's handles

 private:
  State* state_;
};
