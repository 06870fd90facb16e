// SPDX-License-Identifier: Apache-2.0
// SHA-256 over the platform's library: EVP in libcrypto, or BCrypt on Windows.
#include "platform/Sha256.h"

#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <openssl/crypto.h>
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t DIGEST_BYTES = 32;

std::string Hex_Of(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    hex[2 * i] = digits[bytes[i] >> 4];
    hex[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace

#ifdef _WIN32

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

void Close_State(Sha256::State* state) {
  if (state->hash != nullptr) BCryptDestroyHash(state->hash);
  if (state->algorithm != nullptr) BCryptCloseAlgorithmProvider(state->algorithm, 0);
  delete state;
}

}  // namespace

Sha256::Sha256() : state_(new State) {
  // The hash object's memory is left to BCrypt (a null buffer), which Windows 7 and later allow.
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(
          BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    Close_State(state_);
    throw std::runtime_error("SHA-256 digest cannot be started");
  }
}

Sha256::~Sha256() { Close_State(state_); }

void Sha256::Update(const char* data, size_t n) {
  // BCryptHashData takes at most 4 GiB - 1 bytes a call.
  while (n > 0) {
    ULONG chunk = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data));
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, bytes, chunk, 0))) {
      throw std::runtime_error("SHA-256 digest failed");
    }
    data += chunk;
    n -= chunk;
  }
}

std::string Sha256::Hex_Digest() {
  unsigned char digest[DIGEST_BYTES];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest, DIGEST_BYTES, 0))) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return Hex_Of(digest, DIGEST_BYTES);
}

#else

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() {
  // The library sets up its default context on first use, but when that fails (memory running
  // out) the digest calls use the half-made context and crash: so it is set up, and the result
  // checked, here.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 ||
      OSSL_LIB_CTX_get0_global_default() == nullptr) {
    throw std::runtime_error("libcrypto cannot start");
  }
  state_ = new State;
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) {
    delete state_;
    throw std::bad_alloc();
  }
  if (EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    delete state_;
    throw std::runtime_error("SHA-256 digest cannot be started");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Sha256::Update(const char* data, size_t n) {
  if (EVP_DigestUpdate(state_->context, data, n) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
}

std::string Sha256::Hex_Digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &n) != 1 || n != DIGEST_BYTES) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return Hex_Of(digest, DIGEST_BYTES);
}

#endif
