// SPDX-License-Identifier: Apache-2.0
// The exchange sort's order of a group table, computed in n log n time for any tags, equal ones
// included.
#pragma once

#include "settlement/Group_Table.h"

// Reorders the rows exactly as the exchange sort does (for i, for j > i, swap rows i and j when
// row i's tag is greater), in O(n log n) time and O(n) extra memory.
//
// The rows end ascending by tag. The rows of one tag v take the order of a ring built from the
// rows of tag at most v in table order: each row of tag v is put at the ring's back, and each row
// of a smaller tag that follows the first row of tag v moves the ring's front row to its back;
// the ring is then read from its front.
void Exchange_Order(Arr* table);
