// SPDX-License-Identifier: Apache-2.0
// The ordinary metro fares: every fee left in lists M1 to M5 counts for the metro operator.
#pragma once

#include <cstdint>

// Adds the sum of the fees in lists M1 to M5 to *total (never overwriting it).
void Normal_Metro_Process(int64_t* total);
