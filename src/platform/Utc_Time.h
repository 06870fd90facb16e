// SPDX-License-Identifier: Apache-2.0
// The wall clock as the reports print it: ISO 8601 in UTC, to the second.
#pragma once

#include <cstddef>
#include <string>

// Returns the current time as "YYYY-MM-DDTHH:MM:SSZ", e.g. "2026-12-22T09:15:02Z".
std::string Utc_Now_Iso8601();

// Writes the current time in the same form, zero-terminated, into text (at least 21 bytes; less
// is left empty). Allocates nothing, for the failure path.
void Utc_Now_Iso8601(char* text, size_t size) noexcept;
