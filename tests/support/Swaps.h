// Guards that put a test's own disk or sleep in the program's place for one scope and the earlier
// one back when the scope ends, also when a failed assertion ends it early.
#pragma once

#include "platform/Disk.h"
#include "platform/Sleep.h"

class Disk_Swap {
 public:
  explicit Disk_Swap(Disk* disk) : old_(The_Disk) { The_Disk = disk; }
  ~Disk_Swap() { The_Disk = old_; }
  Disk_Swap(const Disk_Swap&) = delete;
  Disk_Swap& operator=(const Disk_Swap&) = delete;

 private:
  Disk* old_;
};

class Sleep_Swap {
 public:
  explicit Sleep_Swap(void (*sleep)(int ms)) : old_(Sleep_Ms) { Sleep_Ms = sleep; }
  ~Sleep_Swap() { Sleep_Ms = old_; }
  Sleep_Swap(const Sleep_Swap&) = delete;
  Sleep_Swap& operator=(const Sleep_Swap&) = delete;

 private:
  void (*old_)(int ms);
};
