// SPDX-License-Identifier: Apache-2.0
// The exit statuses of fare-settle, for the terminal and for scripts that start runs.
#pragma once

constexpr int EXIT_SETTLED = 0;  // the batch was settled and its results written
constexpr int EXIT_FAILED = 1;   // the results could not be produced
constexpr int EXIT_USAGE = 2;    // reserved for usage errors
constexpr int EXIT_LOCKED = 3;   // another run is settling this directory; nothing was done
constexpr int EXIT_DIFFERS =
    4;  // --verify: the outputs differ from what the payment files settle to
// --verify --trust-key: Settlement_Report.sig is missing or does not hold for the report and key
constexpr int EXIT_UNSIGNED = 5;
// The batch was settled and every result file written, but the console result block or the
// metrics file could not be written.
constexpr int EXIT_SETTLED_NOT_TOLD = 6;
