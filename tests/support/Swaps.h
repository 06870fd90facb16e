// SPDX-License-Identifier: Apache-2.0
// Guards that put a test's own disk, sleep, thread count or piece limit in the program's place for
// one scope and the earlier one back when the scope ends, also when a failed assertion ends it
// early.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Disk.h"
#include "platform/Sleep.h"
#include "platform/Worker_Pool.h"

using Disk_Swap = Disk_In_Place;

class Sleep_Swap {
 public:
  explicit Sleep_Swap(void (*sleep)(int ms)) : old_(Sleep_Ms) { Sleep_Ms = sleep; }
  ~Sleep_Swap() { Sleep_Ms = old_; }
  Sleep_Swap(const Sleep_Swap&) = delete;
  Sleep_Swap& operator=(const Sleep_Swap&) = delete;

 private:
  void (*old_)(int ms);
};

class Thread_Count_Swap {
 public:
  explicit Thread_Count_Swap(int threads) : old_(Thread_Count()) { Set_Thread_Count(threads); }
  ~Thread_Count_Swap() { Set_Thread_Count(old_); }
  Thread_Count_Swap(const Thread_Count_Swap&) = delete;
  Thread_Count_Swap& operator=(const Thread_Count_Swap&) = delete;

 private:
  int old_;
};

// most 0 removes the limit for the scope.
class Piece_Limit_Swap {
 public:
  explicit Piece_Limit_Swap(size_t most) : old_(Piece_Size(SIZE_MAX)) { Set_Piece_Limit(most); }
  ~Piece_Limit_Swap() { Set_Piece_Limit(old_ == SIZE_MAX ? 0 : old_); }
  Piece_Limit_Swap(const Piece_Limit_Swap&) = delete;
  Piece_Limit_Swap& operator=(const Piece_Limit_Swap&) = delete;

 private:
  size_t old_;
};
