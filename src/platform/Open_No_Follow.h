// SPDX-License-Identifier: Apache-2.0
// Opening an output for writing so that a link in its place is never written through: O_NOFOLLOW
// on POSIX systems, a refused reparse point on Windows, and a file with another name (a hard link)
// refused on both. Allocates nothing (the failure path uses it).
#pragma once

// Opens path for writing, creating it (mode 0666 less the umask) when create is true and emptying
// it when truncate is true, without waiting for a partner (a FIFO with no reader fails with ENXIO).
// Returns the descriptor, or -1 with errno set, path then neither followed nor changed: ELOOP
// when path is a symbolic link (or, on Windows, any reparse point), EMLINK when it is a regular
// file with another name too (a hard link: a link count above 1), whose bytes belong to that name
// as much. The file is only emptied once it is known to have no other name.
int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept;

// Returns ELOOP or EMLINK when Open_Write_No_Follow would refuse path for a link, otherwise 0:
// also when path is missing or cannot be looked at (the write reports why, when it comes). Looks
// only; lets a run refuse a file it will write later before it has begun.
int Check_No_Link(const char* path) noexcept;

// Returns true for the error numbers of a link refused in path's place (ELOOP, EMLINK): removing
// path then removes the link alone, and a file written in its place is the run's own.
bool Is_Link_Refused(int error) noexcept;

// Removes path itself (a link, never its target; for a hard link, this name alone). Returns 0 or
// the system's error number: ENOENT when it does not exist; on Windows ELOOP when the system would
// remove a link's target instead (wine), which is then left alone.
int Remove_No_Follow(const char* path) noexcept;

// The reason given for ELOOP: "is a symbolic link; not written through".
extern const char LINK_REFUSED[];
// The reason given for EMLINK: "has another name (a hard link); not written through".
extern const char HARD_LINK_REFUSED[];

// Returns the reason for an error number of the calls above: LINK_REFUSED, HARD_LINK_REFUSED or
// the system's. Allocates nothing.
const char* Open_Error_Reason(int error) noexcept;

#ifdef _WIN32
// Returns false when the open file handle (a HANDLE) is not the file path names itself but what a
// link there leads to: its final path is not path's directory's final path followed by path's
// name. Catches a link that the system follows without reporting a reparse point (wine's view of
// a POSIX symbolic link). Returns true when the paths cannot be found out. Allocates nothing.
bool Handle_Is_Path_Itself(void* handle, const char* path) noexcept;

// Opens path with access (CreateFileA's) as Open_Write_No_Follow does, without truncating. Returns
// the HANDLE, or null with the errno value in *error (ELOOP for a link, EMLINK for a file with
// another name).
void* Open_Handle_No_Follow(const char* path, unsigned long access, bool create,
                            int* error) noexcept;
#endif
