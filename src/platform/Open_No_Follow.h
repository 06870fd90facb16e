// SPDX-License-Identifier: Apache-2.0
// Opening an output for writing so that a link in its place is never written through: O_NOFOLLOW
// on POSIX systems, a refused reparse point on Windows. Allocates nothing (the failure path uses
// it).
#pragma once

// Opens path for writing, creating it (mode 0666 less the umask) when create is true and truncating
// it when truncate is true, without waiting for a partner (a FIFO with no reader fails with ENXIO).
// Returns the descriptor, or -1 with errno set: ELOOP when path is a symbolic link (or, on Windows,
// any reparse point), which is then neither followed nor changed.
int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept;

// Removes path itself (a link, never its target). Returns 0 or the system's error number: ENOENT
// when it does not exist; on Windows ELOOP when the system would remove a link's target instead
// (wine), which is then left alone.
int Remove_No_Follow(const char* path) noexcept;

// The reason given for ELOOP: "is a symbolic link; not written through".
extern const char LINK_REFUSED[];

#ifdef _WIN32
// Returns false when the open file handle (a HANDLE) is not the file path names itself but what a
// link there leads to: its final path is not path's directory's final path followed by path's
// name. Catches a link that the system follows without reporting a reparse point (wine's view of
// a POSIX symbolic link). Returns true when the paths cannot be found out. Allocates nothing.
bool Handle_Is_Path_Itself(void* handle, const char* path) noexcept;

// Opens path with access (CreateFileA's) as Open_Write_No_Follow does, without truncating. Returns
// the HANDLE, or null with the errno value in *error (ELOOP for a link).
void* Open_Handle_No_Follow(const char* path, unsigned long access, bool create,
                            int* error) noexcept;
#endif
