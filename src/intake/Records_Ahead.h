// SPDX-License-Identifier: Apache-2.0
// Memory for the records to come, set aside before the payment files are loaded, so that it can be
// faulted in while the run waits for its go-ahead: the windows the files are read into, and the
// records' nodes.
#pragma once

#include <vector>

#include "platform/Big_Array.h"

// Sets aside the loading's windows and the nodes of about as many records as the payment files
// hold as they stand, judged from their sizes, and at most half the memory the system has free,
// and returns that memory, the windows first. Reads no file: a file that cannot be sized counts as
// empty, and a sparse one as the bytes it holds on disk. HistoryData_Reader_Interface gives back
// the nodes the records did not take.
std::vector<Memory_Span> Set_Aside_For_Payment_Files();
