// SPDX-License-Identifier: Apache-2.0
// The names in a directory, for the audit that walks an archive's entries (POSIX only).
#pragma once

#include <string>
#include <vector>

// Puts the names of dir's entries ("." and ".." left out) into *names, sorted bytewise. Returns
// false with "DIR: reason" in *error when dir cannot be read.
bool Directory_Names(const std::string& dir, std::vector<std::string>* names, std::string* error);

// Returns true when path names a directory (a link to one included).
bool Is_Directory(const std::string& path);
