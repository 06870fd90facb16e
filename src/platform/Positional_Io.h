// SPDX-License-Identifier: Apache-2.0
// Reads and writes at a byte offset of an open file descriptor, for the disk of the operating
// system (Disk.cpp): they leave the descriptor's position where it was, and may run on several
// threads at once.
#pragma once

#include <cstddef>
#include <string>

// Reads up to n bytes (at most 1 GiB) from byte offset of fd on. Returns the number read, 0 at or
// past the end, or -1 with the system's reason in *err. A call cut short by a signal is retried.
long long Read_Fd_At(int fd, long long offset, char* buf, size_t n, std::string* err);

// Writes all n bytes from byte offset of fd on. Returns false with the system's reason in *err.
bool Write_Fd_At(int fd, long long offset, const char* data, size_t n, std::string* err);
