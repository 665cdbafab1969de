// Until the drive and registry watch is built, a watch raises MonitorStarted,
// waits for Cancel while serving calls, and ends with MonitorStopped.
#include "shield_server/monitor_watch.h"

#include <algorithm>

#include "foundation/disk.h"

namespace shield {

void RunMonitorWatch(IMonitorWatchHost& host) {
  try {
    host.SetIsMonitoring(true);
    host.SetCancel(false);
    host.MonitorStarted();
    host.PumpMessages();
    // The wait's time-out of the watch: 100 ms per watched drive and key.
    cDisk disk;
    size_t count = 0;
    for (const std::wstring& root : disk.GetDiskDrives())
      if (disk.GetDriveTypeEx(root) == DRIVE_FIXED) ++count;
    if (host.EnableRegistryMonitoring()) count += host.RegistryKeys().size();
    const DWORD timeout = static_cast<DWORD>(std::max<size_t>(count, 1) * 100);
    while (!host.Cancel()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout, QS_ALLINPUT);
      host.PumpMessages();
    }
  } catch (...) {
  }
  host.SetIsMonitoring(false);
  host.MonitorStopped();
  host.PumpMessages();
}

}  // namespace shield
