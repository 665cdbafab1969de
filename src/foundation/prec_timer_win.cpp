/*
 * Reads the system's performance counter, whose tick rate is fixed at boot, so one frequency
 * reading serves all later differences.
 */
#include <windows.h>

#include "foundation/prec_timer.h"

namespace prec_counter {

bool Frequency(int64_t& ticks_per_second) {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f)) return false;
  ticks_per_second = f.QuadPart;
  return true;
}

int64_t Now() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

}  // namespace prec_counter
