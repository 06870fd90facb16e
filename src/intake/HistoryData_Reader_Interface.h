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
// exist is reported, counts as empty and as a warning. Each file is read once: its size and SHA-256
// in Counts.digests are those of the very bytes parsed, taken beside the parsing, and so are the
// bytes its tap takes. Throws Run_Failure when a file exists but cannot be opened, is not a
// regular file, fails a read part way, or changed while it was read.
void HistoryData_Reader_Interface();
