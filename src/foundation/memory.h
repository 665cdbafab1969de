// cMemory: physical memory and the process's user address space in KB, taken
// once at creation from the 64-bit memory status (figures beyond 2 GiB stay right).
#pragma once
#include <cstdint>

class cMemory {
 public:
  cMemory();
  int64_t VirtualMemoryFree() const { return virtual_free_; }
  int64_t VirtualMemoryTotal() const { return virtual_total_; }
  int64_t MemoryFree() const { return free_; }
  int64_t MemoryTotal() const { return total_; }

 private:
  int64_t virtual_free_ = 0, virtual_total_ = 0, free_ = 0, total_ = 0;
};
