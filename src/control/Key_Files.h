// SPDX-License-Identifier: Apache-2.0
// The keys of --sign-key and --trust-key, checked and read from the directory the command was
// started in, before -C is entered: nothing in the batch directory can stand in for them.
#pragma once

#include "control/Command_Line.h"

struct Ed25519_Key;

// Refuses a key that others than its owner and root could change or put in its place
// (Key_Path_Is_Safe), which covers one kept in the batch directory: one line
// "fare-settle: --trust-key FILE: refused: WHY" on stderr, EXIT_USAGE. Then reads the keys: the
// signing key for the run (Take_Sign_Key), the trusted key for Trusted_Key; EXIT_FAILED with the
// reason on stderr when one cannot be read. Returns GO_ON when every key given is read.
int Take_Keys(const Command_Line& line) noexcept;

// Returns the key of --trust-key that Take_Keys read, or null.
const Ed25519_Key* Trusted_Key() noexcept;
