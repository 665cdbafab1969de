// Program-wide state of the system scans: the flag that stops a running scan
// (set by the stop command and by the program's exit, cleared when a run
// starts) and the number of runs since the program started.
#pragma once
#include <cstdint>

#include "windows/main/app_run_state.h"

// One flag with the run state's, which real-time protection's queue reads.
inline bool& ScanCancelFlag() { return AppRunState().ScanCancelFlag; }

inline int32_t& ScanRunCount() {
  static int32_t count = 0;
  return count;
}
