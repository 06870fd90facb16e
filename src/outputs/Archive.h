// SPDX-License-Identifier: Apache-2.0
// --archive ROOT: the settled day kept for good in ROOT/DAY/ (a correction in ROOT/DAY.N/), its
// payment files compressed as they load, its outputs copied, read-only, chained to the entry
// before it through the JSON report. Built in ROOT/.DAY.partial/ and renamed into place.
#pragma once

#include <string>

#include "outputs/Archive_Link.h"

// Asks the run to archive its business day `day` (YYYY-MM-DD) in root, an absolute path. Returns
// true, or false with "ROOT: REASON" in *problem when root is missing, not a directory, not owned
// by the run's user or writable by the group or others, or when day is older than the newest
// archived day and has no entry of its own (it could not be chained).
bool Ask_For_Archive(const std::string& root, const std::string& day, std::string* problem);

// Makes the next runs archive nothing (for a process that settles several batches: the tests).
void Stop_Archiving() noexcept;

// Returns true when the run archives its day.
bool Archiving();

// Returns ROOT/ENTRY of the archive's newest entry (its newest day, that day's last correction),
// or an empty string when the run keeps no archive, or it holds no entry or cannot be listed.
std::string Newest_Archived_Entry();

// After the wait, before the payment files load: makes ROOT/.DAY.partial/ afresh and sets one
// compressor a payment file in Payment_Byte_Taps. Throws Run_Failure naming what failed.
void Begin_Archive();

// After settling, before the reports: ends the compressed files, digests trans_history.txt and
// names the entry (a new day, a correction, or the newest entry again when the payment files are
// the same). Throws Run_Failure.
void Name_Archive_Entry();

// For --verify: renders the JSON report with *link (the link the report holds, with the digest of
// the re-settled trans_history.txt) as a run with --archive would; null renders it without.
void Take_Archive_Link(const Archive_Link* link);

// The link Name_Archive_Entry (or Take_Archive_Link) made, for the JSON report; null when the run
// does not archive.
const Archive_Link* Run_Archive_Link();

// After every output is written and synced, before the flag's 0: copies them into the entry,
// makes it read-only, syncs it and renames it into place (or, for the same payment files again,
// removes the partial entry and leaves ROOT as it was). Throws Run_Failure.
void Seal_Archive_Entry();

// The archive's figures once sealed; null when the run does not archive or has not sealed.
const Archive_Figures* Run_Archive_Figures() noexcept;

// For a run that has failed: stops feeding the compressors, closes their files, and renames an
// entry the run already put in place back to ROOT/.DAY.partial/; the next run removes it.
void Drop_Archive() noexcept;
