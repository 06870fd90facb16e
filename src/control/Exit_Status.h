// The exit statuses of fare-settle.
#pragma once

constexpr int EXIT_SETTLED = 0;  // the batch is settled and its results are written
constexpr int EXIT_FAILED = 1;   // the run failed and left no result
constexpr int EXIT_USAGE = 2;    // the command line was wrong; nothing was done
constexpr int EXIT_LOCKED = 3;   // another run holds this directory; nothing was done
