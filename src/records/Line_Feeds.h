// SPDX-License-Identifier: Apache-2.0
// Counting the line feeds of a window of payment lines, which gives each piece its number of
// lines before it is parsed. The portable loop is the reference; the SSE2 one counts sixteen bytes
// at a time and gives the same count for every input.
#pragma once

#include <cstddef>

// Returns how many of the n bytes at p are line feeds.
size_t Count_Line_Feeds(const char* p, size_t n);

// The same, a byte at a time.
size_t Count_Line_Feeds_Portable(const char* p, size_t n);
