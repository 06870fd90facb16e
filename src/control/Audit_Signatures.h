// SPDX-License-Identifier: Apache-2.0
// The audit's trusted keys, each valid for its days, and the check of an entry's signature
// against them; keys are named by their fingerprint.
#pragma once

#include <string>
#include <vector>

#include "control/Audit_Command_Line.h"
#include "platform/Ed25519.h"

struct Trusted_Key {
  Ed25519_Key_Ptr key;
  std::string fingerprint;  // SHA-256 of the DER public key, lower-case hex
  std::string from, to;     // the days it is trusted for; empty for no bound
};

// Reads each --trust-key. Throws Run_Failure naming the file when one cannot be read.
std::vector<Trusted_Key> Read_Trusted_Keys(const std::vector<Trusted_Key_Option>& options);

// The outcome of an entry's signature.
struct Signature_Verdict {
  bool holds = false;
  std::string text;  // "signed by key FP", or why it does not hold
};

// Checks signature (the bytes of the entry's Settlement_Report.sig; missing set when there is
// none) over json, the report's bytes, for the entry of day: it holds when a key trusted for day
// signed it.
Signature_Verdict Check_Signature(const std::vector<Trusted_Key>& keys, const std::string& day,
                                  const std::string& json, const std::string& signature,
                                  bool missing);
