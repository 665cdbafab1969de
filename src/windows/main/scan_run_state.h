// Program-wide state of the system scans: the flag that stops a running scan
// (set by the stop command and by the program's exit, cleared when a run
// starts) and the number of runs since the program started.
#pragma once
#include <cstdint>

inline bool& ScanCancelFlag() {
  static bool flag = false;
  return flag;
}

inline int32_t& ScanRunCount() {
  static int32_t count = 0;
  return count;
}
