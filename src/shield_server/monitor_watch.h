// The seam between cSystemMonitor (the COM object, its settings, key list and
// events) and its watch. The watch runs on a worker thread of its own, so the
// object's apartment answers every call at once; the worker queues what it
// sees and signals the apartment, which raises the events to the listeners
// (MonitorWatch::Deliver), one at a time as before.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shield {

// One listed registry key. EventHandle and KeyHandle belong to a running
// watch: it sets them in its own copy and closes what it opened when it ends.
struct cRegistryMonitorItem {
  int32_t RootClass = 0;  // a RegistryClasses value
  std::wstring Key;       // sub-key path, case as added
  bool SubKeys = false;
  HANDLE EventHandle = nullptr;
  HKEY KeyHandle = nullptr;
};

// The object's side of a watch: its events, raised on the object's apartment.
class IMonitorEvents {
 public:
  virtual ~IMonitorEvents() = default;
  // The listener takes its file changes several at a time
  // (FileSystemChangedBatch); read before each report.
  virtual bool BatchFileReports() const = 0;
  virtual void MonitorStarted() = 0;
  virtual void MonitorStopped() = 0;
  virtual void FileSystemChanged(const std::wstring& strFile, int32_t udeAction) = 0;
  // Changes in the order they happened (path, action); one call for all.
  virtual void FileSystemChangedBatch(
      const std::vector<std::pair<std::wstring, int32_t>>& changes) = 0;
  virtual void RegistryChanged(int32_t udeRootClass, const std::wstring& strKey) = 0;
  // File changes the watch dropped since its last report of a loss.
  virtual void FileSystemChangesLost(int32_t lngCount) = 0;
  // Reports are waiting: the object keeps itself alive and calls Deliver
  // (a listener may release it during an event).
  virtual void ReportsWaiting() = 0;
};

struct WatchRun;
struct WatchChannel;

// The watches of one monitor object. Made, used and ended on the object's
// thread; only the worker threads it starts run elsewhere.
class MonitorWatch {
 public:
  explicit MonitorWatch(IMonitorEvents& events);
  ~MonitorWatch();  // stops a running watch (bounded) and drops what was not reported
  MonitorWatch(const MonitorWatch&) = delete;
  MonitorWatch& operator=(const MonitorWatch&) = delete;

  // Starts a watch of every fixed drive, of the folders users save into
  // (SaveFolders) and, with `registry`, of `keys` (as the list stands now) on
  // a worker thread; Running() from here on. Its MonitorStarted is queued
  // first, behind the reports waiting (a last watch's end among them), so
  // the listener hears them in the order they happened. A worker that cannot
  // be made ends the watch as a failed start does (MonitorStopped).
  void Start(bool debug, bool registry, std::vector<cRegistryMonitorItem> keys);
  // Queues MonitorStarted again for the watch that runs.
  void Announce();
  // True from Start to the watch's end.
  bool Running() const;
  // Running, but asked to end: its worker has not ended yet.
  bool Ending() const;
  // Asks the watch to end and wakes its worker (the Cancel property).
  void RequestStop();
  // Asks the watch to end and waits for its worker, at most kJoinLimitMs.
  void Stop();
  // Raises the queued reports, in order; the end of a watch that ended after
  // the start of a later one was raised is not. Re-entered during an event, it returns at
  // once: the outer delivery goes on.
  void Deliver();

  static constexpr DWORD kJoinLimitMs = 10000;

 private:
  IMonitorEvents& events_;
  std::shared_ptr<WatchChannel> channel_;
  std::shared_ptr<WatchRun> run_;  // the last watch started
  HWND window_ = nullptr;          // the apartment's end of the channel
  bool delivering_ = false;
};

// Appends "<date and time>:<text>" and CR LF to "KorvantaShieldLog.txt"
// beside the server's program file. Never fails to its caller.
void WriteMonitorLog(const std::wstring& text);

}  // namespace shield
