// SPDX-License-Identifier: Apache-2.0
// Payment file loading: the first batch step.
#pragma once

#include "batch/Batch_Files.h"
#include "platform/Byte_Sink.h"

// Further consumers of each payment file's bytes as they are loaded (the archive's compressors),
// by file in loading order; null for none. Each gets every byte of its file once, in order.
extern Byte_Sink* Payment_Byte_Taps[PAYMENT_FILE_COUNT];

// Reads the six payment files into lists B and M1 to M5, in the order 5001, 7001 to 7005, and sets
// bus_LastTag (the tag of B's last record, 0 when B is empty) and metro_LastTag (the greatest of
// the last-record tags of the non-empty metro lists, 0 when all are empty). A file that does not
// exist is reported and counts as empty. Throws Run_Failure when a file exists but cannot be
// opened, is not a regular file, or fails a read part way. Meanwhile a second thread takes each
// file's size and SHA-256 digest into Counts.digests (joined before returning, on every path); a
// missing file and a file whose digest saw other bytes than the loader count as warnings. A
// failure of that thread ends the run as a failure of the loading does.
void HistoryData_Reader_Interface();
