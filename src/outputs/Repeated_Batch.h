// SPDX-License-Identifier: Apache-2.0
// Tells a second settlement of the same taps: a run whose six payment files are those the report
// it is about to replace settled. Such a run still settles, with a warning.
#pragma once

// Reads the batch directory's JSON report, when there is one of a settled run, and when the
// presence, size and SHA-256 of each of the six payment files in Counts.digests are those it
// records (at least one file present), sets Counts.run.repeats to that report's business date,
// counts the run's warning WARN_REPEATED_BATCH and says so on stderr. A report that is missing,
// cannot be parsed or is of a failed run leaves the run as it is: it cannot tell; one that exists
// but cannot be read is said on stderr too.
void Note_Repeated_Batch();
