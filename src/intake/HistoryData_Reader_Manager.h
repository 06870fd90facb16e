// SPDX-License-Identifier: Apache-2.0
// Transfer extraction: the second batch step. A transfer card is a card with a record whose fee
// lies in its list's trigger band (bus 1 to 1049 Won, metro 201 to 1049 Won).
#pragma once

#include "intake/Trigger_Band.h"

// Empties "trans_history.txt", then moves every record of every transfer card out of lists B and
// M1 to M5 into it, releasing each moved record. Cards come in the order in which their first
// trigger record is met (B, then M1 to M5, each in list order); within a card: the trigger line,
// the other records of its list (those before it, then those after it), then the records of the
// other lists in the order B, M1 to M5, each in list order. Every line is in the comma form except
// those of the third of the other lists, which are in the space form. Throws Run_Failure when the
// file cannot be created or written; the lists are then unchanged.
void HistoryData_Reader_Manager();
