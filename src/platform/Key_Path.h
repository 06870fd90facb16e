// SPDX-License-Identifier: Apache-2.0
// Whether a key file is safe to trust: as ssh's strict modes, no one but its owner (or root) may
// change the file or any directory or link its name is looked up through.
#pragma once

#include <string>

// Returns true when no one but root and the effective user can change what path names (relative
// to the working directory): the file, every directory its lookup passes through and every
// symbolic link on the way are owned by root or the effective user, and none but the links may be
// written by the group or others, a directory with the sticky bit (such as /tmp) excepted.
// Otherwise returns false with *problem naming the file, directory or link at fault and why. The
// Windows build, which has no keys, always returns true.
bool Key_Path_Is_Safe(const std::string& path, std::string* problem);
