// The in-process watchers of real-time protection: the clipboard viewer,
// the shell notifier for new drives, media and shared folders, and the poll
// for new processes. What they see becomes pending files of the protection
// page's queue through WatcherSink; while protection is paused every handler
// returns at once. The protection controller makes one set when it first
// starts them and releases it with the page (ShieldHooks).
//
//   cShieldWatchers watchers(sink);
//   watchers.StartClipboardViewer();   // ... StopClipboardViewer();
//
// Win32 only (shield_watchers_win.cpp); the rules are in watcher_rules.h.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/event.h"
#include "foundation/timer.h"
#include "protection/clipboard_viewer.h"
#include "protection/shell_notifier.h"

class cThreatScanner;

// What the watchers ask of the protection page.
struct WatcherSink {
  std::function<bool()> Paused;
  // The cancel flag: stopping protection ends a drive's search.
  std::function<bool()> Cancelled;
  std::function<void(const std::wstring& strFile, int32_t udeScanContent, int32_t udeAction)>
      AddPendingFile;
  // A clipboard text (trimmed, not empty).
  std::function<void(const std::wstring& strText)> AddPendingText;
  // The scanner that reads a drive root's autorun file (null: none).
  std::function<cThreatScanner*()> AutoRunScanner;
};

class cShieldWatchers {
 public:
  static constexpr int32_t kProcessPeriodMs = 10000;

  explicit cShieldWatchers(WatcherSink sink);
  ~cShieldWatchers();
  cShieldWatchers(const cShieldWatchers&) = delete;
  cShieldWatchers& operator=(const cShieldWatchers&) = delete;

  // The hooks of the protection controller.
  void StartClipboardViewer();
  void StopClipboardViewer();
  void StartShellNotifier();
  void StopShellNotifier();
  // Takes the process baseline and starts the poll; the stop sets its period to 0.
  void StartProcessWatch();
  void StopProcessWatch();

  // The handlers.
  void m_ucmClipboardViewer_ClipboardChanged();
  void HandleNewDrive(const std::wstring& strDriveName);
  void QueueDriveFiles(const std::wstring& strDriveName);
  void m_ucmShieldProcess_Timer();
  // The program files of the running processes in list order.
  static std::vector<std::wstring> GetProcessFileList();

  // The poll's period while it runs (default kProcessPeriodMs); 0 while stopped.
  void SetProcessPeriod(int32_t milliseconds) { process_period_ = milliseconds; }
  int32_t ProcessPeriod() const;
  // The window that receives the clipboard chain's messages (never shown).
  HWND hWnd() const { return window_; }
  cClipboardViewer& ClipboardViewer() { return m_ucmClipboardViewer; }
  cShellNotifier& ShellNotifier() { return *m_ucmShellNotifier; }

 private:
  bool Paused() const { return sink_.Paused && sink_.Paused(); }
  void Queue(const std::wstring& file, int32_t content);

  WatcherSink sink_;
  HWND window_ = nullptr;
  cClipboardViewer m_ucmClipboardViewer;
  std::unique_ptr<cShellNotifier> m_ucmShellNotifier;
  std::shared_ptr<cTimer> m_ucmShieldProcess;
  std::vector<std::wstring> baseline_;
  int32_t process_period_ = kProcessPeriodMs;
  Event<>::Connection clipboard_changed_, process_tick_;
  std::vector<Event<const std::wstring&, LPCITEMIDLIST>::Connection> drive_events_;
};
