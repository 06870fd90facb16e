// SPDX-License-Identifier: Apache-2.0
// The signed report: with --sign-key the run writes "Settlement_Report.sig", the detached Ed25519
// signature of the exact bytes of "Settlement_Report.json", synced before the flag's 0.
#pragma once

#include <string>

// Reads the private key of --sign-key from path once, before -C is entered and
// the run takes its lock, and keeps it for Write_Report_Signature. Returns true, or false with
// "fare-settle: PATH: reason; nothing was done" on stderr (a key file others may read, a
// file that is not an Ed25519 private key in PEM, ...).
bool Take_Sign_Key(const std::string& path) noexcept;

// Returns true when a key was taken: the run signs its report.
bool Signing_Report() noexcept;

// Signs json, the bytes just written to "Settlement_Report.json", and writes the signature to
// "Settlement_Report.sig", synced. When no key was taken, removes an earlier run's
// "Settlement_Report.sig" instead (on The_Disk). Throws Run_Failure when the signature cannot be
// made, written or removed.
void Write_Report_Signature(const std::string& json);
