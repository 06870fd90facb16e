// SPDX-License-Identifier: Apache-2.0
// fare-settle --verify: settles the batch directory again in memory with the run's own steps and
// compares the result with the outputs on disk, and the payment files with the report's record.
#pragma once

#include <string>

struct Ed25519_Key;

// Verifies the working directory. With trust_key (an Ed25519 public key; null for none) it first
// prints the key's fingerprint ("trusted key: SHA-256 HEX") and checks "Settlement_Report.sig"
// against the exact bytes of "Settlement_Report.json": when the signature is missing or does not
// hold it prints why and "NOT verified: ..." and returns EXIT_UNSIGNED. Then prints the business
// date and the directory the report names ("business date: DAY", "batch directory: DIR"), a
// business date other than date (YYYY-MM-DD; empty for any) counting as a difference, then one line
// per check on stdout, then "verified" or "NOT verified: N differences", followed, without
// trust_key, by a note that the report's own digests were trusted. Returns EXIT_SETTLED when
// everything matches, EXIT_DIFFERS when anything differs, EXIT_LOCKED at once when a run holds the
// directory, and EXIT_FAILED, with the reason on stderr, when it cannot verify: no report of a
// settled run, a report of a failed run or one that cannot be read strictly, or a file that
// cannot be read. Writes no file and never reads the flag.
int Verify_Directory(const Ed25519_Key* trust_key = nullptr,
                     const std::string& date = std::string()) noexcept;
