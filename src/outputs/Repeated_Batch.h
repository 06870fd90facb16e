// SPDX-License-Identifier: Apache-2.0
// Tells a second settlement of the same taps: a run whose six payment files are those the report
// it is about to replace settled. Such a run still settles, with a warning.
#pragma once

// Reads the head of the batch directory's text report (and, when that does not tell and the run
// keeps an archive, the archive's newest entry's), and when it is one of a settled run whose
// record of the six payment files' presence, size and SHA-256 is that of Counts.digests (at least
// one file present), sets Counts.run.repeats to that report's business date,
// counts the run's warning WARN_REPEATED_BATCH and says so on stderr. A report that is missing,
// lacks those lines or is of a failed run leaves the run as it is: it cannot tell; one that exists
// but cannot be read is said on stderr too.
void Note_Repeated_Batch();
