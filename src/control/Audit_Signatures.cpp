// SPDX-License-Identifier: Apache-2.0
// Trusted keys with their days, and the signature check of one archived entry.
#include "control/Audit_Signatures.h"

#include "platform/Diagnostics.h"

namespace {

// Loads the public keys with the days each is trusted for, and decides whether an entry's
// signature holds under one of them. A day bound is inclusive, and an empty bound is open.
// Check_Signature asks for both a matching signature and a matching day, and words its refusal by
// which of the two failed.
bool Trusted_On(const Trusted_Key& key, const std::string& day) {
  return (key.from.empty() || key.from <= day) && (key.to.empty() || day <= key.to);
}

std::string Days_Of(const Trusted_Key& key) {
  if (key.from.empty() && key.to.empty()) return "every day";
  return (key.from.empty() ? std::string("any day") : key.from) + ".." +
         (key.to.empty() ? std::string("any day") : key.to);
}

}  // namespace

std::vector<Trusted_Key> Read_Trusted_Keys(const std::vector<Trusted_Key_Option>& options) {
  std::vector<Trusted_Key> keys;
  for (const Trusted_Key_Option& option : options) {
    Trusted_Key trusted;
    std::string error;
    trusted.key = Read_Public_Key(option.path, &error);
    // One unusable key ends the whole run, so the list returned has a key for each option.
    if (!trusted.key) Fail_Run(error);
    trusted.fingerprint = Public_Key_Fingerprint(*trusted.key);
    if (trusted.fingerprint.empty()) Fail_Run(option.path + ": cannot encode the public key");
    trusted.from = option.from;
    trusted.to = option.to;
    keys.push_back(std::move(trusted));
  }
  return keys;
}

Signature_Verdict Check_Signature(const std::vector<Trusted_Key>& keys, const std::string& day,
                                  const std::string& json, const std::string& signature,
                                  bool missing) {
  if (missing) return {false, "signature missing: the report is not signed"};
  const Trusted_Key* outside = nullptr;
  for (const Trusted_Key& key : keys) {
    if (!Signature_Holds(*key.key, json, signature)) continue;
    if (Trusted_On(key, day)) return {true, "signed by key " + key.fingerprint};
    // The search goes on, because a later option may give the same key with other days. The key is
    // remembered only to explain a refusal, and the last such key is the one named.
    outside = &key;
  }
  if (outside != nullptr) {
    return {false, "signature by key " + outside->fingerprint + ", which is trusted for " +
                       Days_Of(*outside) + ", not for " + day};
  }
  return {false, "signature does not hold for any trusted key"};
}
