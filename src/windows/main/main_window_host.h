// What the pages and the program's other parts ask of the main window, and
// the few steps of the main window that reach the engine or Windows. The
// program's frmKorvanta is the one host; MainWindow() hands it out, and the
// window asks its own engine steps through MainWindow() too, so a host put in
// its place (SetMainWindowHost) answers all of them. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class MainWindowHost {
 public:
  virtual ~MainWindowHost() = default;

  // The window that owns the pages' dialogs (none before it is made).
  virtual HWND hWnd() const = 0;

  // --- pages ---
  virtual void ShowShield() = 0;
  virtual void ShowSystemScan() = 0;
  virtual void ViewSystemScan() = 0;
  virtual void ViewHistory() = 0;
  virtual void ViewQuarantine() = 0;
  virtual void ViewShortcut() = 0;
  virtual void ShowReportThreat() = 0;
  // The report page with the file added, the window back from the tray.
  virtual void ShowReportThreatEx(const std::wstring& strFile) = 0;
  // The analysis page, analysing the file.
  virtual void ShowProvocativeHeuristicEx(const std::wstring& strFile) = 0;
  // The options page opened at the category with the key.
  virtual void ShowOptionSettings(const std::wstring& strKey) = 0;
  virtual void ShowThreatUserDB() = 0;
  // The about window (owned by the main window when asked) and the set-up wizard.
  virtual void ShowAbout(bool blnOwned) = 0;
  virtual void ShowSetupWizard() = 0;
  // The uninstall question and, on Yes, the uninstall.
  virtual void UninstallMe() = 0;
  // The update window (silent: no window, the result in the tray). False
  // when it refused to start a run: a system scan runs (or the window is
  // gone); a run that failed at once has shown its failure and counts.
  virtual bool ShowUpdateEx(bool blnSilent) = 0;
  // The update window's progress texts ("P:42", "A:FINISH:98").
  virtual void HandleUpdateProgress(const std::wstring& strMessage) = 0;
  // The main window's function and Ctrl keys, handed on by the pages.
  virtual void HandleMainKeys(int16_t& KeyCode, int16_t Shift) = 0;
  // The details group of the task pane.
  virtual void SetDetailGroup(const std::wstring& strTitle, bool blnVisible) = 0;
  virtual void SetDetailInfo(const std::wstring& strText) = 0;

  // --- the tray ---
  virtual bool IsInSysTray() const = 0;
  virtual void ShowInSysTray(bool blnBalloon, bool blnHide) = 0;
  virtual void RemoveFromSysTray() = 0;
  virtual void RecoverKorvantaFromSysTray() = 0;
  virtual void SetDefaultTrayIcon() = 0;
  virtual void UpdateTrayIcon(HICON icon) = 0;
  virtual void ShowSysTrayPopup(const std::wstring& strText) = 0;
  virtual void ShowSysTrayPopupRealtimeShield(bool blnEnabled) = 0;
  virtual void UpdateShieldMenu(bool blnState) = 0;
  virtual void UpdateSysTrayMenu(bool blnPaused) = 0;
  // The pending threats' count in the details group (and a balloon from one).
  virtual void UpdatePendingThreatInfo(int32_t count) = 0;

  // --- the engine and Windows ---
  // Whether real-time protection runs.
  virtual bool ProtectionRuns() = 0;
  // Whether a system scan runs.
  virtual bool SystemScanRunning() = 0;
  // Reloads the databases after an update when a reload is pending.
  virtual void ReloadThreatDBs() = 0;
  // The database and rule loads of that reload; true when the databases
  // are open afterwards.
  virtual bool LoadDatabases() = 0;
  // What the loaded databases are (each group's records, version and date,
  // the rule files' versions, the harm-site cache): read before and after
  // the reload, so a reload that changed nothing is not called an update.
  virtual std::wstring LoadedDatabases() = 0;
  // The clean exit, then Windows restarts (a Yes to the restart question).
  virtual void RestartWindows() = 0;
};

// The main window the program's parts talk to.
MainWindowHost& MainWindow();
// Puts another host in the window's place (nullptr: the program's window).
void SetMainWindowHost(MainWindowHost* host);
