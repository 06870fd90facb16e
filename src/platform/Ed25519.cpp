// SPDX-License-Identifier: Apache-2.0
// Ed25519 with libcrypto; unavailable in the Windows build.
#include "platform/Ed25519.h"

// Loads Ed25519 keys from PEM files, signs and verifies messages with them, and fingerprints their
// public half. Both key readers go through Read_Key_File, which checks the file and reads it into
// memory, and then Parse_Key, which turns those bytes into a libcrypto key and wipes them. The
// resulting handle is what the sign, verify and fingerprint calls take, and its deleter releases
// the libcrypto key. On Windows the same functions are stubs: the readers return null, so no
// handle comes from them.
const char ED25519_UNAVAILABLE[] =
    "signed reports are not available in the Windows build: its system library has no Ed25519";

#ifdef _WIN32

// Empty, but it must be a complete type for the delete below to compile.
struct Ed25519_Key {};

void Ed25519_Key_Free::operator()(Ed25519_Key* key) const noexcept { delete key; }

Ed25519_Key_Ptr Read_Private_Key(const std::string&, std::string* error) {
  *error = ED25519_UNAVAILABLE;
  return nullptr;
}

Ed25519_Key_Ptr Read_Public_Key(const std::string&, std::string* error) {
  *error = ED25519_UNAVAILABLE;
  return nullptr;
}

bool Sign_Message(const Ed25519_Key&, const std::string&, std::string*, std::string* error) {
  *error = ED25519_UNAVAILABLE;
  return false;
}

bool Signature_Holds(const Ed25519_Key&, const std::string&, const std::string&) { return false; }

std::string Public_Key_Fingerprint(const Ed25519_Key&) { return ""; }

#else

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Sha256.h"

// Owns pkey, which holds either a private or a public key; the struct does not record which.
// Signing needs one that was read as private.
struct Ed25519_Key {
  EVP_PKEY* pkey;
};

void Ed25519_Key_Free::operator()(Ed25519_Key* key) const noexcept {
  EVP_PKEY_free(key->pkey);
  delete key;
}

namespace {

// Most bytes a PEM key file is read for; an Ed25519 key in PEM is about 120.
constexpr size_t KEY_FILE_LIMIT = 16384;

// A passphrase callback that gives none, so an encrypted key fails instead of prompting.
int No_Passphrase(char*, int, int, void*) { return 0; }

// Reads the whole of path (at most KEY_FILE_LIMIT bytes) into *bytes. When private_key, refuses a
// file its group or others may use. Returns false with *error ("PATH: reason") otherwise.
bool Read_Key_File(const std::string& path, bool private_key, std::vector<unsigned char>* bytes,
                   std::string* error) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the
  // regular-file check below then refuses it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // Checks the open descriptor rather than the path, so the type and mode belong to the file that
  // is read even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + ": not a regular file";
    close(fd);
    return false;
  }
  // Any group or other bit refuses the file: 0640 & 077 is 040, refused, while 0600 & 077 is 0,
  // accepted.
  if (private_key && (st.st_mode & 077) != 0) {
    char mode[8] = "";
    (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = path + ": the private key may be read by others than its owner (mode " + mode +
             "); refused: make it readable by its owner only (chmod 600)";
    close(fd);
    return false;
  }
  bytes->resize(KEY_FILE_LIMIT);
  size_t used = 0;
  for (;;) {
    ssize_t got = read(fd, bytes->data() + used, bytes->size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = path + ": read failed: " + std::strerror(errno);
      close(fd);
      return false;
    }
    // Stops at the end of the file or when the buffer is full, so read is never asked for zero
    // bytes, whose result of 0 would look like the end.
    if (got == 0 || (used += static_cast<size_t>(got)) == bytes->size()) break;
  }
  close(fd);
  // A full buffer cannot show whether more follows, so a file of exactly 16384 bytes is refused
  // too; 16383 is the most accepted.
  if (used == bytes->size()) {
    *error = path + ": too large for a key file";
    return false;
  }
  bytes->resize(used);
  return true;
}

// Parses the PEM bytes as a private or a public key and checks that it is Ed25519. Wipes bytes.
Ed25519_Key_Ptr Parse_Key(const std::string& path, bool private_key,
                          std::vector<unsigned char>* bytes, std::string* error) {
  // The BIO reads directly from bytes without copying them, so the wipe has to wait until parsing
  // is over.
  BIO* bio = BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size()));
  EVP_PKEY* pkey = nullptr;
  if (bio != nullptr) {
    pkey = private_key ? PEM_read_bio_PrivateKey(bio, nullptr, No_Passphrase, nullptr)
                       : PEM_read_bio_PUBKEY(bio, nullptr, No_Passphrase, nullptr);
    BIO_free(bio);
  }
  // Comes before the result is examined, so the bytes are wiped on the failure returns as well.
  OPENSSL_cleanse(bytes->data(), bytes->size());
  const char* kind = private_key ? "private" : "public";
  if (pkey == nullptr) {
    *error = path + ": not an unencrypted " + kind + " key in PEM";
    return nullptr;
  }
  if (EVP_PKEY_id(pkey) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(pkey);
    *error = path + ": not an Ed25519 " + kind + " key";
    return nullptr;
  }
  return Ed25519_Key_Ptr(new Ed25519_Key{pkey});
}

}  // namespace

Ed25519_Key_Ptr Read_Private_Key(const std::string& path, std::string* error) {
  std::vector<unsigned char> bytes;
  if (!Read_Key_File(path, true, &bytes, error)) {
    // A read that failed midway, or a file found too large, may have left key material in the
    // buffer, and Parse_Key is not reached to wipe it.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return nullptr;
  }
  return Parse_Key(path, true, &bytes, error);
}

Ed25519_Key_Ptr Read_Public_Key(const std::string& path, std::string* error) {
  std::vector<unsigned char> bytes;
  if (!Read_Key_File(path, false, &bytes, error)) return nullptr;
  return Parse_Key(path, false, &bytes, error);
}

bool Sign_Message(const Ed25519_Key& key, const std::string& message, std::string* signature,
                  std::string* error) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[ED25519_SIGNATURE_BYTES];
  size_t sig_len = sizeof sig;
  // The digest argument is null because Ed25519 hashes the message itself, which also makes this a
  // one-shot call. sig_len goes in as the buffer's capacity and comes back as the length written.
  // *signature is untouched on failure.
  bool ok =
      ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.pkey) == 1 &&
      EVP_DigestSign(ctx, sig, &sig_len, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) == 1 &&
      sig_len == sizeof sig;
  EVP_MD_CTX_free(ctx);
  if (!ok) {
    *error = "the signature could not be made";
    return false;
  }
  signature->assign(reinterpret_cast<const char*>(sig), sig_len);
  return true;
}

bool Signature_Holds(const Ed25519_Key& key, const std::string& message,
                     const std::string& signature) {
  if (signature.size() != ED25519_SIGNATURE_BYTES) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Compared with 1 because a mismatch gives 0 and other errors may give a negative value, which
  // would count as true. Callers get false for either.
  bool holds =
      ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.pkey) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return holds;
}

std::string Public_Key_Fingerprint(const Ed25519_Key& key) {
  unsigned char* der = nullptr;
  // With der null, libcrypto allocates the buffer, hence OPENSSL_free below. Only the public half
  // is encoded, so a private key and its public key give the same fingerprint.
  int n = i2d_PUBKEY(key.pkey, &der);
  if (n <= 0) return "";
  Sha256 digest;
  digest.Update(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return digest.Hex_Digest();
}

#endif
