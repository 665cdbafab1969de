/*
 * Reads the monotonic clock as a count of nanoseconds, so setting the wall clock does not disturb
 * a measurement.
 */
#include <time.h>

#include "foundation/prec_timer.h"

namespace prec_counter {

bool Frequency(int64_t& ticks_per_second) {
  ticks_per_second = 1000000000;
  return true;
}

int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace prec_counter
