// SPDX-License-Identifier: Apache-2.0
// The trigger bands of transfer extraction: a record whose fee lies in its list's band makes its
// card a transfer card.
#pragma once

#include <cstdint>

#include "batch/Batch_Files.h"

// The trigger bands, inclusive: a fee in its list's band makes the record a trigger record. Both
// end one Won below the base fare of 1050 Won.
constexpr int32_t BUS_BAND_LOW = 1;
constexpr int32_t BUS_BAND_HIGH = 1049;
constexpr int32_t METRO_BAND_LOW = 201;
constexpr int32_t METRO_BAND_HIGH = 1049;

// Returns true when fee lies in the trigger band of payment list `list` (BUS_LIST or a metro
// line). The band follows the list, never the record's mode column.
inline bool In_Trigger_Band(int list, int32_t fee) {
  return list == BUS_LIST ? fee >= BUS_BAND_LOW && fee <= BUS_BAND_HIGH
                          : fee >= METRO_BAND_LOW && fee <= METRO_BAND_HIGH;
}
