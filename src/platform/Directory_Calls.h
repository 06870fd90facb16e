// SPDX-License-Identifier: Apache-2.0
// Examining a directory that the run keeps files in for good (the archive's root): whether only its
// owner may change it, what it holds, and how much room is left on its file system.
#pragma once

#include <string>
#include <vector>

// Returns true when path is a directory owned by the run's user that neither its group nor others
// may write; else false with the reason in *reason ("does not exist", "is not a directory", ...).
bool Check_Private_Directory(const std::string& path, std::string* reason);

// Appends the names of the entries of the directory path to *names (in no order). Returns false,
// with "PATH: cannot be listed: REASON" in *err, when it cannot be read.
bool List_Directory(const std::string& path, std::vector<std::string>* names, std::string* err);

// Returns the bytes an unprivileged user may still write on path's file system, or -1.
long long Free_Bytes(const std::string& path);
