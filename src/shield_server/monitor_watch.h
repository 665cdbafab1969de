// The seam between cSystemMonitor (the COM object, its settings, key list and
// events) and the watch that one StartMonitorSystemAsync call runs. The
// object hands RunMonitorWatch itself as the host; the watch runs on the
// object's thread and returns when it has ended.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shield {

// One listed registry key. EventHandle and KeyHandle belong to a running
// watch: it sets them and closes what it opened before it returns.
struct cRegistryMonitorItem {
  int32_t RootClass = 0;  // a RegistryClasses value
  std::wstring Key;       // sub-key path, case as added
  bool SubKeys = false;
  HANDLE EventHandle = nullptr;
  HKEY KeyHandle = nullptr;
};

class IMonitorWatchHost {
 public:
  virtual ~IMonitorWatchHost() = default;
  // Settings, read when the watch starts.
  virtual bool DebugMode() const = 0;
  virtual bool EnableRegistryMonitoring() const = 0;
  // The listener takes its file changes several at a time
  // (FileSystemChangedBatch); read before each report.
  virtual bool BatchFileReports() const = 0;
  // The key list; keys added during a watch count from the next start.
  virtual std::vector<cRegistryMonitorItem>& RegistryKeys() = 0;
  // The stop request; StopMonitorSystem and Cancel set it while the watch
  // pumps messages or has an event out.
  virtual bool Cancel() const = 0;
  virtual void SetCancel(bool value) = 0;
  virtual void SetIsMonitoring(bool value) = 0;
  // The events, synchronous calls to the listeners.
  virtual void MonitorStarted() = 0;
  virtual void MonitorStopped() = 0;
  virtual void FileSystemChanged(const std::wstring& strFile, int32_t udeAction) = 0;
  // Changes in the order they happened (path, action); one call for all.
  virtual void FileSystemChangedBatch(
      const std::vector<std::pair<std::wstring, int32_t>>& changes) = 0;
  virtual void RegistryChanged(int32_t udeRootClass, const std::wstring& strKey) = 0;
  // Dispatches every message waiting on the object's thread.
  virtual void PumpMessages() = 0;
};

// Runs one watch on the calling thread: IsMonitoring true and Cancel false,
// MonitorStarted, the watch until Cancel, then IsMonitoring false and
// MonitorStopped. Never throws.
void RunMonitorWatch(IMonitorWatchHost& host);

// Appends "<date and time>:<text>" and CR LF to "KorvantaShieldLog.txt"
// beside the server's program file. Never fails to its caller.
void WriteMonitorLog(const std::wstring& text);

}  // namespace shield
