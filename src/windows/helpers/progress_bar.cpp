#include "windows/helpers/progress_bar.h"

#include <cmath>

namespace basHelper {

int32_t ProgressPercent(float fraction, bool exact_ends) {
  const double raw = std::floor(static_cast<double>(fraction) * 100.0 + 0.5);
  // Out-of-range or NaN fractions show the nearest end rather than overflow.
  int32_t percent = raw >= 0 ? (raw <= 100 ? static_cast<int32_t>(raw) : 100) : 0;
  if (!exact_ends) {
    if (percent == 0) percent = 1;
    if (percent == 100) percent = 99;
  }
  return percent;
}

int32_t CentredStart(int32_t box_extent, int32_t text_extent) {
  return static_cast<int32_t>(std::nearbyint(box_extent / 2.0 - text_extent / 2.0));
}

}  // namespace basHelper
