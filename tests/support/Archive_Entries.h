// SPDX-License-Identifier: Apache-2.0
// Small signed archives for the audit's tests: each day settled and archived by the real program
// (--archive, --sign-key), keys made with openssl, and the helpers that tamper with an entry.
#pragma once

#include <string>

// Makes an Ed25519 key pair with openssl: DIR/NAME.pem (mode 0600) and DIR/NAME.pub.pem.
void Make_Key_Pair(const std::string& dir, const std::string& name);

// Returns the SHA-256 of bytes in lower-case hex.
std::string Sha256_Hex(const std::string& bytes);

// Compresses text into one zstd frame with its checksum, as the zstd tool does.
std::string Zstd_Frame(const std::string& text);

// Writes a batch of payment files into dir whose fares depend on variant (so each day settles
// to other totals), with one transfer card.
void Write_Day_Batch(const std::string& dir, int variant);

// Settles dir (holding a batch) as business date day with the real program, which archives it in
// root (made, private to its owner, when missing) and signs it with the private key key_pem.
// Returns an empty string, or what went wrong.
std::string Archive_Day(const std::string& dir, const std::string& day, const std::string& root,
                        const std::string& key_pem);

// Signs ROOT/ENTRY's report again with key_pem (its files made writable for it and read-only
// again). Returns an empty string, or what went wrong.
std::string Sign_Entry(const std::string& root, const std::string& entry,
                       const std::string& key_pem);
