// The real-time protection controller: the half of the protection page
// frmShield that is not drawn. It starts the protection server
// KorvantaShield.exe, obtains a running monitor through the server's
// factory, registers the keys to watch, receives the monitor's events on this
// (the windows') thread, and keeps the started, paused and stopped states.
// The page draws `Look()`; the in-process watchers, the pending-file queue,
// the registry snapshot and the pause dialog come in through `Hooks()`.
// Win32 only (shield_controller_win.cpp).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "foundation/event.h"
#include "foundation/timer.h"
#include "foundation/win_handles.h"
#include "protection/pending_files.h"
#include "protection/shield_client.h"
#include "protection/shield_state.h"

class cShieldWatchers;
class cThreatScanner;
class cHarmSiteBlocker;
namespace shield {
struct _AsyncClass;
}

// What other parts of real-time protection plug into the controller; each
// may stay empty.
struct ShieldHooks {
  // The in-process watchers started with the monitor (only with EnableShield)
  // and stopped with it.
  std::function<void()> StartClipboardViewer, StopClipboardViewer;
  std::function<void()> StartShellNotifier, StopShellNotifier;
  // Takes the process baseline and runs the process timer every 10000 ms;
  // the stop sets its period to 0.
  std::function<void()> StartProcessWatch, StopProcessWatch;
  // The browser watcher (default: the page's own harmful-site blocking).
  std::function<void()> CreateIEWindows, ReleaseIEWindows;
  // The registry snapshot.
  std::function<void()> BuildAutoStartupSnapshot;
  std::function<void(bool blnCurrentUser)> AddBrowserSnapshot;
  std::function<void(int32_t udeRootClass, const std::wstring& strKey)> HandleRegistryChange;
  // A file-system change while not paused (default: the page's pending-file
  // queue), and the count of objects scanned since the page loaded (default:
  // the queue's).
  std::function<void(const std::wstring& strFile, int32_t udeAction)> FileSystemChanged;
  std::function<int32_t()> ScannedCount;
  // What the queue asks of the page's other parts: the system-changes window
  // for a file in a Startup folder (kind 3), the threat counter, the
  // quarantine row and list.
  std::function<void(const std::vector<std::wstring>& files, int32_t kind, int32_t index)>
      ShowSystemChanges;
  std::function<void()> UpdateShieldThreats;
  std::function<void()> QuarantineChanged;
  // A file was held by behaviour defence (default: the behaviour-defence
  // window the window layer set shows it, reloading its list when it was
  // already shown).
  std::function<void(const PendingFileRef& item, bool reload)> ShowPendingDefence;
  // The pause dialog, modeless, with its owner (null: none); default the
  // one the window layer set (protection/protection_windows.h).
  std::function<void(HWND owner)> ShowPauseDialog;
  // A message box with the information icon (default: the platform's).
  std::function<void(const std::wstring& text)> ShowInformation;
  // The look changed: the page redraws.
  std::function<void()> LookChanged;
  // The busy and the normal cursor on the page.
  std::function<void(bool busy)> ShowBusy;
};

class frmShield;
// The windows around the page's pending-file queue (shield_queue_host_win.cpp).
std::unique_ptr<IShieldQueueHost> MakeShieldQueueHost(frmShield& page);

class frmShield {
 public:
  frmShield();
  ~frmShield();
  frmShield(const frmShield&) = delete;
  frmShield& operator=(const frmShield&) = delete;

  // --- The page's share of its load and unload ---
  // Creates the factory (logged "(Shield.Load)" when the server is missing or
  // not registered: only the stopped state is shown), then starts protection when
  // EnableShield is on and neither "/NoShield" nor "/SafeMode" is given, else
  // only shows the protection row's state.
  void LoadProtection();
  // The shut-down order: scanner cancelled, StopMonitor, then the pause
  // timer, the monitor and the factory released. Asked for while a load, a
  // start or a stop waits on the server (a call lets the window's messages
  // through, a close among them), it runs when that operation returns:
  // ending COM under a waiting call would never return.
  void UnloadProtection();
  // The main window's start leaves the server to after its window shows:
  // with this on, LoadProtection makes no call to the server (a server
  // process starting takes seconds) and StartDeferredProtection does that
  // part later, on a worker: it returns at once, the factory and the
  // start follow from the message loop. Off by default: a page loaded
  // alone makes its factory at once.
  void SetDeferServerStart(bool on) { defer_server_ = on; }
  void StartDeferredProtection();
  // Raised when the last operation that waited on the server has ended
  // (Busy() turned false): a close left for later may go on.
  Event<> ServerWaitsEnded;

  // --- Public operations ---
  // A stop asked for while a start is under way (the page says "starting")
  // ends that start: nothing of it runs afterwards.
  void SetupMonitor(bool blnStart);
  // Returns once the start is asked for: the server's monitor is made on a
  // worker (its events, PreProcessFactoryObject and Initialized among them,
  // still come to this thread), and the rest of the start runs when it is
  // handed back. Meanwhile Starting() is true and the page says so.
  void StartMonitorEx();
  // The user's stop returns at once: it asks the server's watch to end
  // (Cancel), greys the pictures and shows the stopped state when the
  // server confirms (MonitorStopped), or after kStopConfirmLimitMs without
  // an answer; a monitor that cannot be asked is stopped in the call.
  void StopMonitorEx();
  // True from a stop asked for until the server's confirmation is shown.
  bool Stopping() const { return stopping_; }
  // The options' OK after a change of a switch a running protection reads
  // only at its start (the watchers, the watched keys): a running protection
  // is started again with the options as stored; a stopped one, or one
  // being stopped, stays so; one whose server has not been asked yet takes
  // them when it is.
  void RestartRunningMonitor();
  // True from a start that will ask the server (left for later at the
  // load, or asked for) until the server confirms or refuses the monitor:
  // the page says "starting", not "stopped", meanwhile.
  bool Starting() const { return starting_; }
  static constexpr int32_t kStopConfirmLimitMs = 10000;
  // A server that ends while it holds the monitor is started again once; one
  // that ends again within this time, or that cannot be started again,
  // leaves protection off (kServerGoneText).
  static constexpr DWORD kServerRestartWindowMs = 60000;
  static constexpr wchar_t kServerGoneText[] =
      L"(实时保护服务意外退出，未能重新启动，实时保护已关闭)";
  // True while the monitor runs, as its last MonitorStarted or MonitorStopped
  // said (no call to the server). A server that is gone counts as stopped:
  // the references are dropped, "(Shield.Stop)" is logged and the stopped
  // look shown.
  bool IsMonintoring();
  void PauseResumeMonitor();
  void PauseResumeMonitorEx(int32_t udeMethod);
  void ShowPauseConfirm();
  void SetShieldInfo();
  void UpdateShieldState();

  // --- The pending-file queue ---
  void AddPendingFile(const std::wstring& strFile, int32_t udeScanContent, int32_t udeAction);
  // The real-time scan settings into the page scanner (at load, and by the
  // options pages after a change).
  void InitShieldScanner();
  void UpdateScanner();
  // The main window finished reloading the databases: a run skipped meanwhile runs.
  void DatabaseReloadEnded();
  cShieldQueue& PendingFiles() { return *queue_; }
  // The real-time results window, shown.
  void ShowShieldResults();
  // The page's status line.
  void SetStatusText(const std::wstring& text);

  // --- State read by the other parts of protection ---
  bool Paused() const { return paused_; }
  // True while an operation waits on the server (a start's worker included).
  bool Busy() const { return operations_ > 0; }
  // Set while protection is being stopped or is stopped; the cancel answer
  // of the page scanner's progress and the drive search.
  bool Cancelled() const { return cancel_; }
  cThreatScanner& ThreatScanner() { return *m_ucmThreatScanner; }
  const basShieldState::ShieldLook& Look() const { return look_; }
  ShieldHooks& Hooks() { return hooks_; }
  bool HasFactory() const { return static_cast<bool>(m_ucmAsyncServer); }
  bool HasMonitor() const { return static_cast<bool>(m_ucmSystemMonitor); }
  // The browser watcher while protection runs with ShieldIESettings (null otherwise).
  cHarmSiteBlocker* BrowserWatcher() const { return m_ucmIEWindows.get(); }
  // The in-process watchers (clipboard, new drives, new processes), made when
  // first started and released with the page.
  cShieldWatchers& Watchers();
  // Points the watcher hooks at Watchers() (done when the page is made).
  void InstallWatcherHooks();
  // The running pause timer (null when none was made).
  cTimer* PauseTimer() const { return m_ucmShieldPause.get(); }

  // --- Seams ---
  // The server program (default: the program folder's KorvantaShield.exe).
  void SetServerPath(std::wstring path) { server_path_ = std::move(path); }
  std::wstring ServerPath() const;
  // The platform identifier (1 the 9x family, 2 NT); default the system's.
  void SetPlatformSource(std::function<uint32_t()> source) { platform_ = std::move(source); }
  // Ends a timed pause as its timer does.
  void m_ucmShieldPause_Timer();

 private:
  // Handlers of the factory's and the monitor's events.
  void OnFactoryEvent(DISPID id, DISPPARAMS& params);
  void OnMonitorEvent(DISPID id, DISPPARAMS& params);
  void m_ucmAsyncServer_ErrorMessage(const std::wstring& ErrorMessage, int32_t ErrorNumber);
  void m_ucmAsyncServer_PreProcessFactoryObject(IDispatch** RequestedObject);
  void m_ucmAsyncServer_Initialized(const std::wstring& ProgramID, bool Status);
  void m_ucmAsyncServer_Finished(const std::wstring& ProgramID, bool Status);
  void m_ucmSystemMonitor_MonitorStarted();
  void m_ucmSystemMonitor_MonitorStopped();
  void m_ucmSystemMonitor_FileSystemChanged(const std::wstring& strFile, int32_t udeAction);
  void m_ucmSystemMonitor_RegistryChanged(int32_t udeRootClass, const std::wstring& strKey);

  // Held by the operations that wait on the server; the last one out runs
  // an unload asked for meanwhile.
  class Operation {
   public:
    explicit Operation(frmShield& shield) : shield_(shield) { ++shield_.operations_; }
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    frmShield& shield_;
  };

  void StopMonitor();
  // The server half of a start, on workers: the factory (only when there is
  // none), then the monitor.
  void CreateFactoryAsync(std::function<void()> then, std::function<void()> failed);
  void AdoptFactory(win::ComPtr<shield::_AsyncClass> factory, IStream* relay);
  void ReleaseFactory();
  void AskForMonitor();
  void MonitorReturned(HRESULT hr, win::ComPtr<IUnknown> made);
  void FinishStart();
  // A start still waiting on its worker is dropped (its monitor, once made,
  // is released by the worker and ends in the server).
  void AbandonStart();
  bool RequestStop();
  void FinishStop();
  void ShowStopped();
  void AddHistory();
  void SetMonitorButtons(bool blnStopped);
  void ShowStateBalloon(bool blnOn);
  void StopWatchers();
  void CreateIEWindows();
  void ReleaseIEWindows();
  // The server half of the load: the factory, then the start when enabled.
  void ConnectServer();
  // Protection is switched on and neither "/NoShield" nor "/SafeMode" is given.
  bool StartsAtLoad() const;
  void CreateFactory();
  void LoseFactory();
  void DropDeadServer(HRESULT hr);
  // The server process of the monitor held: its end is noticed from the
  // platform's wait and handled on this thread (ServerEnded).
  void WatchServerProcess(HANDLE process);
  void ForgetServerProcess();
  static LRESULT CALLBACK ServerEndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // The held server has ended: protection is shown off, and started again
  // once (from the message loop, after any call on its way has returned).
  void ServerEnded();
  void RestartAfterServerEnd();
  // A start after the server's end failed: protection stays off, and the
  // page says why.
  void RestartFailed();
  void LookChanged();
  bool IsNT() const;

  ShieldHooks hooks_;
  basShieldState::ShieldLook look_;
  win::ComPtr<shield::_AsyncClass> m_ucmAsyncServer;
  // The factory marshalled by the last worker, for the next start's worker.
  IStream* factory_relay_ = nullptr;
  basShieldClient::SinkConnection factory_events_;
  win::ComPtr<IDispatch> m_ucmSystemMonitor;
  basShieldClient::SinkConnection monitor_events_;
  std::shared_ptr<cTimer> m_ucmShieldPause;
  Event<>::Connection pause_tick_;
  std::unique_ptr<cThreatScanner> m_ucmThreatScanner;
  std::unique_ptr<IShieldQueueHost> queue_host_;
  std::unique_ptr<cShieldQueue> queue_;
  std::unique_ptr<cHarmSiteBlocker> m_ucmIEWindows;
  std::unique_ptr<cShieldWatchers> watchers_;
  bool paused_ = false;
  bool monitoring_ = false;         // the monitor's last MonitorStarted/MonitorStopped
  win::Handle server_process_;      // the server of the monitor held, when found
  HANDLE server_wait_ = nullptr;    // the platform's wait on server_process_
  HWND server_end_window_ = nullptr;
  ULONGLONG server_ended_at_ = 0;   // the tick of the last end under protection
  bool restart_due_ = false;
  bool restarting_ = false;  // the start after the server's end is under way
  bool cancel_ = false;
  bool ie_windows_ = false;
  bool factory_lost_ = false;  // dropped with a server that is gone
  bool com_initialized_ = false;
  int operations_ = 0;
  bool unload_asked_ = false;
  bool defer_server_ = false;
  bool stopping_ = false;
  std::shared_ptr<cTimer> stop_timer_;  // runs FinishStop outside the server's event
  Event<>::Connection stop_tick_;
  bool server_pending_ = false;  // LoadProtection left the server for later
  bool starting_ = false;
  // The run's history entry, begun when a monitor is held ("实时保护启动")
  // and written by the stop ("实时保护停止"), which keeps the start time.
  HistoryEntryRecord run_history_;
  // The start's wait on the server, and the operation it holds meanwhile.
  std::unique_ptr<basShieldClient::ServerWork> start_work_;
  std::unique_ptr<Operation> start_operation_;
  std::wstring server_path_;
  std::function<uint32_t()> platform_;
};

// The program's one protection page.
frmShield& ShieldWindow();
