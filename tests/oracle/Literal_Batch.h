// SPDX-License-Identifier: Apache-2.0
// The literal build of transfer extraction and transfer settlement: the lists swept record by
// record, one open, write and close per line, and each group ordered by the plain exchange sort.
// Slow on purpose; the fast build is tested and benchmarked against it.
#pragma once

#include <cstdint>

#include "settlement/Transfer_Process.h"

// Empties "trans_history.txt", then examines lists B and M1 to M5 in this order, record by
// record. For each trigger record it appends the record, then sweeps its own list up to it and
// after it, then the other lists in the order B, M1 to M5 (the third of them in the space form),
// appending and removing with Del every record of the same card; it removes the trigger record
// last and goes on with the node Del returns. Returns false, with a line on stderr, when the file
// cannot be opened or written.
bool Literal_Extraction();

// Orders the rows ascending by tag with the exchange sort: for i, for j > i, swap rows i and j
// when row i's tag is greater.
void Literal_Sort(Arr* table);

// Reads "trans_history.txt" back into list T, takes each run of consecutive records of one card
// as a group, sorts it with Literal_Sort and adds each row's share to *bus (mode 1) or *metro
// (mode 0). A group whose fares total -BASE_FARE credits nothing and gets one line on stderr
// naming its card. Returns false, with a line on stderr, when the file cannot be read or a line
// of it yields no record.
bool Literal_Settlement(int64_t* bus, int64_t* metro);
