// SPDX-License-Identifier: Apache-2.0
// The ordinary bus fares: every fee left in list B counts for the bus operator.
#pragma once

#include <cstdint>

// Adds the sum of the fees in list B to *total (never overwriting it).
void Normal_Bus_Process(int64_t* total);
