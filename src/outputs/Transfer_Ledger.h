// SPDX-License-Identifier: Apache-2.0
// The transfer ledger (--ledger FILE): one CSV line per transfer group, in the order of
// "trans_history.txt", with its records, the Won paid and the Won credited to each operator, so
// that an operator can see why a card was credited what it was. Its sums are the report's
// transfer figures.
#pragma once

#include <cstddef>

// The longest ledger path kept, with its terminating zero.
constexpr size_t LEDGER_PATH_CAPACITY = 4096;

// Asks every following run for the ledger at path, taken relative to the working directory, and
// has Transfer_Process collect the figures of each group. Returns false, asking nothing, when the
// path does not fit LEDGER_PATH_CAPACITY.
bool Ask_For_Ledger(const char* path);

// Returns the ledger path asked for, or nullptr. Kept in a fixed buffer: the failure path reads
// it without allocating.
const char* Ledger_Path() noexcept;

// Writes the ledger, synced, when one was asked for: the header line
// "card_id,records,won_paid,won_credited_bus,won_credited_metro,credited_minus_paid", then one
// line per group; a card id holding a comma, a quote, a CR or a LF is quoted as RFC 4180 says.
// Throws Run_Failure when it cannot be written.
void Write_Transfer_Ledger();
