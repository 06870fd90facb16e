// The fee sum of one record list, shared by the two ordinary fare operations.
#pragma once

#include <cstdint>

#include "records/History_Node.h"

// Returns the sum of the fees of the records between header and tailer and adds their number to
// *records.
int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records);
