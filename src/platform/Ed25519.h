// SPDX-License-Identifier: Apache-2.0
// Ed25519 keys and detached signatures (libcrypto's EVP_DigestSign with no digest, PureEdDSA).
// A private key is read once from a PEM file that only its owner may read, kept in memory, and
// never written or printed. The Windows build has no Ed25519 (its system library offers none):
// there every call fails with ED25519_UNAVAILABLE.
#pragma once

#include <memory>
#include <string>

struct Ed25519_Key;
struct Ed25519_Key_Free {
  void operator()(Ed25519_Key* key) const noexcept;
};
using Ed25519_Key_Ptr = std::unique_ptr<Ed25519_Key, Ed25519_Key_Free>;

// The bytes of an Ed25519 signature.
constexpr size_t ED25519_SIGNATURE_BYTES = 64;

// Whether this build has Ed25519, and why every call fails in one without it.
#ifdef _WIN32
constexpr bool ED25519_AVAILABLE = false;
#else
constexpr bool ED25519_AVAILABLE = true;
#endif
extern const char ED25519_UNAVAILABLE[];

// Reads the Ed25519 private key in PEM (as "openssl genpkey -algorithm ed25519" writes it) from
// path. Refuses a file that is not a regular file, or that its group or others may read or write
// (mode & 077, as ssh does). Returns the key, or null with *error saying why ("PATH: reason"; the
// key's bytes are never part of it).
Ed25519_Key_Ptr Read_Private_Key(const std::string& path, std::string* error);

// Reads an Ed25519 public key in PEM ("openssl pkey -pubout") from path. Returns the key, or null
// with *error saying why.
Ed25519_Key_Ptr Read_Public_Key(const std::string& path, std::string* error);

// Returns the key's fingerprint: the SHA-256, in 64 lower-case hex digits, of its public key in
// DER (SubjectPublicKeyInfo), as "openssl pkey -pubin -outform DER | sha256sum" gives it; empty
// when it cannot be encoded.
std::string Public_Key_Fingerprint(const Ed25519_Key& key);

// Signs message with the private key. Returns true with the 64 bytes in *signature, or false with
// *error saying why.
bool Sign_Message(const Ed25519_Key& key, const std::string& message, std::string* signature,
                  std::string* error);

// Returns true when signature is key's valid signature of message.
bool Signature_Holds(const Ed25519_Key& key, const std::string& message,
                     const std::string& signature);
