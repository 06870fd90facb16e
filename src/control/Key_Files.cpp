// SPDX-License-Identifier: Apache-2.0
// Checking and reading the command line's keys.
#include "control/Key_Files.h"

#include <exception>
#include <string>

#include "control/Exit_Status.h"
#include "outputs/Report_Signature.h"
#include "platform/Diagnostics.h"
#include "platform/Ed25519.h"
#include "platform/Key_Path.h"

namespace {

// The function-local static is built on first call and starts out null, so Trusted_Key returns
// null until Take_Keys has stored a key here.
Ed25519_Key_Ptr& Trust_Key() {
  static Ed25519_Key_Ptr key;
  return key;
}

// Returns true when the key file of option may be trusted; otherwise says why on stderr.
bool Safe_Key(const char* option, const std::string& path) {
  std::string problem;
  if (Key_Path_Is_Safe(path, &problem)) return true;
  Diagnose(std::string(option) + " " + path + ": refused: " + problem);
  return false;
}

}  // namespace

int Take_Keys(const Command_Line& line) noexcept {
  try {
    // Both paths are checked before either key is read, so a refused --trust-key returns
    // EXIT_USAGE with no signing key taken.
    if (!line.sign_key.empty() && !Safe_Key("--sign-key", line.sign_key)) return EXIT_USAGE;
    if (!line.trust_key.empty() && !Safe_Key("--trust-key", line.trust_key)) return EXIT_USAGE;
    if (!line.sign_key.empty() && !Take_Sign_Key(line.sign_key)) return EXIT_FAILED;
    if (line.trust_key.empty()) return GO_ON;
    std::string error;
    // A failed read leaves null in the holder, and control then falls through to the shared
    // EXIT_FAILED below.
    Trust_Key() = Read_Public_Key(line.trust_key, &error);
    if (Trust_Key()) return GO_ON;
    Diagnose("cannot verify: " + error);
  } catch (const std::exception&) {
    // Building the strings above can throw, and an exception leaving this noexcept function would
    // end the process.
    Diagnose_Raw("out of memory while reading the keys; nothing was done");
  }
  return EXIT_FAILED;
}

const Ed25519_Key* Trusted_Key() noexcept { return Trust_Key().get(); }
