// SPDX-License-Identifier: Apache-2.0
// A consumer of a file's bytes as they are read: the digest of a payment file and the archive's
// compressor see exactly the bytes the loader parses, once, in file order.
#pragma once

#include <cstddef>

class Byte_Sink {
 public:
  virtual ~Byte_Sink() = default;
  // Takes the next n bytes of the file. Called in file order, never concurrently with itself, on
  // whichever thread the reader hands it to; data is valid only during the call. May throw
  // Run_Failure or std::bad_alloc, which end the run.
  virtual void Take(const char* data, size_t n) = 0;
};
