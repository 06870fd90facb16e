// SPDX-License-Identifier: Apache-2.0
// Text built in a buffer the caller owns, without allocating: for the failure path, which must
// work when memory has run out.
#pragma once

#include <cstddef>
#include <cstring>

struct Fixed_Text {
  char* text;
  size_t size;
  size_t used = 0;

  // Appends the n bytes at s whole and returns true, or appends nothing and returns false when
  // they do not fit.
  bool Add(const char* s, size_t n) {
    if (n > size - used) return false;
    std::memcpy(text + used, s, n);
    used += n;
    return true;
  }
  bool Add(const char* s) { return Add(s, std::strlen(s)); }
  // Appends as much of s as fits.
  void Add_Cut(const char* s) {
    size_t n = std::strlen(s);
    Add(s, n < size - used ? n : size - used);
  }
};
