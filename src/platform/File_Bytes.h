// SPDX-License-Identifier: Apache-2.0
// The bytes a regular file holds: its size, but no more than the disk space it takes, so that a
// sparse file (a size with nothing written) counts only what was written.
#pragma once

// Returns the bytes of the regular file at path as above, or -1 when it is not a regular file or
// cannot be examined. Opens nothing.
long long File_Bytes_Held(const char* path);
