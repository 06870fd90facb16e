// Opening an output for writing so that a link in its place is never written through: O_NOFOLLOW
// on POSIX systems, a refused reparse point on Windows. Allocates nothing (the failure path uses
// it).
#pragma once

// Opens path for writing, creating it (mode 0644) when create is true and truncating it when
// truncate is true, without waiting for a partner (a FIFO with no reader fails with ENXIO).
// Returns the descriptor, or -1 with errno set: ELOOP when path is a symbolic link (or, on Windows,
// any reparse point), which is then neither followed nor changed.
int Open_Write_No_Follow(const char* path, bool create, bool truncate) noexcept;

// The reason given for ELOOP: "is a symbolic link; not written through".
extern const char LINK_REFUSED[];
