// SPDX-License-Identifier: Apache-2.0
// The root of --archive: taken where the command was started, checked before the wait.
#pragma once

#include "control/Command_Line.h"

// Asks the run to archive its day when line->archive is given, before the batch directory is
// entered: a relative ROOT is taken from the directory the command was started in. Sets
// line->date to the business day when none was given, so that the run settles the day checked
// here. Returns GO_ON, or EXIT_USAGE after "fare-settle: --archive ROOT: REASON" on stderr (see
// Ask_For_Archive), or EXIT_FAILED when memory ran out.
int Take_Archive_Root(Command_Line* line) noexcept;
