// SPDX-License-Identifier: Apache-2.0
// What identifies the content of an open file at one moment: where it lies and when it last
// changed. Two equal identities taken around a read mean nothing changed the file in between.
#pragma once

struct File_Identity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtime_ns = 0;  // last modification
  long long ctime_ns = 0;  // last change of the content or the inode

  bool operator==(const File_Identity&) const = default;
};
