#include "windows/pause_monitor/pause_monitor_choice.h"

namespace basPauseMonitor {

int32_t ShieldPauseMethod(int32_t option, int32_t list_position) {
  if (option == 0)
    return list_position >= 0 && list_position < static_cast<int32_t>(kIntervals.size())
               ? list_position
               : 0;
  return option == 1 ? kUntilRestart : kNever;
}

}  // namespace basPauseMonitor
