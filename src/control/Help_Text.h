// SPDX-License-Identifier: Apache-2.0
// The text fare-settle --help prints: the usage, the options, the files and the exit statuses, a
// summary of the manual page; every line within 80 columns.
#pragma once

extern const char FARE_SETTLE_HELP[];
