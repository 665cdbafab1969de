// The main window, frmKorvanta: the program's one top-level window (its
// window, start-up, layout, pane and tray are beside this file). Each
// call of the members the pages use is also noted on its CallSeam (name and
// arguments), so a test that listens sees what a page asked of the main
// window; the program keeps none of it. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/call_seam.h"

class cPerspective;
struct MainPage;
struct MainWindowParts;

class frmKorvanta {
 public:
  frmKorvanta();
  ~frmKorvanta();

  // Makes the window and runs its start-up (InitMainWindow), then shows it
  // (hidden in the tray after "/AutoStart"). False when the window could not be made.
  bool Load();
  // Makes the window with its controls, pane, tray icon object and the pages
  // of the table given (the page table when none) and shows it, without the
  // program's start-up: the form of the window tests. The window goes with
  // the object. False when the window could not be made.
  bool LoadFrame(const std::vector<MainPage>* pages = nullptr);
  // Ends LoadFrame's window: the tray icon, the pages and the window go, and
  // the object is as before its load (its listener kept).
  void UnloadFrame();
  // Places the controls for the window's current inner size.
  void ArrangeControls();
  // The busy status over the page host with the text.
  void ShowViewStatus(const std::wstring& text);
  // The page host (none before Load).
  cPerspective* Perspective();
  // The window's parts, for its tests (none before Load).
  MainWindowParts* Parts() { return parts_.get(); }
  // The start-up sequence of the window's Load handler.
  void InitMainWindow();

  // The window that owns the pages' dialogs (none until a host sets it).
  HWND hWnd() const { return hwnd_; }
  void SetHWnd(HWND hwnd) { hwnd_ = hwnd; }

  // --- the task pane and the pages ---
  // Fills the pane: its look, the groups and items of the table ("扫描"
  // and "高级" closed) and the details group.
  void BuildFunctionPane();
  void RebuildFunctionPane() { BuildFunctionPane(); }
  void SetFunctions(bool blnNewUser) { (void)blnNewUser; BuildFunctionPane(); }
  // Registers the pages of the page table, then shows the protection page.
  void InitViews();
  // Shows the page with the key in the page host.
  void ShowFunction(const std::wstring& key);
  const std::wstring& CurrentKey() const;
  void ShowShield() { ShowNamed(L"ShowShield", L"frmShield"); }
  void ViewShield() { ShowFunction(L"frmShield"); }
  void ShowSystemScan() { ShowNamed(L"ShowSystemScan", L"frmSystemScan"); }
  void ViewSystemScan();
  void ViewHistory() { ShowFunction(L"frmHistory"); }
  void ViewSchedule() { ShowFunction(L"frmSchedule"); }
  void ViewQuarantine() { ShowFunction(L"frmQuarantine"); }
  void ViewShortcut() { ShowNamed(L"ViewShortcut", L"frmShortcuts"); }
  void ShowNetworkMonitor() { ShowFunction(L"frmNetworkMonitor"); }
  void ShowReportThreat() { ShowNamed(L"ShowReportThreat", L"frmReportThreat"); }
  void ShowReportThreatEx(const std::wstring& strFile);
  void ShowProvocativeHeuristic() { ShowFunction(L"frmProvocativeHeuristic"); }
  void ShowProvocativeHeuristicEx(const std::wstring& strFile);
  void ShowOptions() { ShowFunction(L"frmOptions"); }
  void ShowSupport() { ShowFunction(L"frmSupport"); }
  void ShowOptionSettings(const std::wstring& strKey);
  void ShowThreatUserDB() { ShowOptionSettings(L"frmThreatUserDB"); }
  // The about window, the set-up wizard and the donation dialog, modeless:
  // noted ("ShowAbout True"), and shown once the window is loaded.
  void ShowAbout(bool blnOwned);
  void ShowSetupWizard();
  void ShowDonateWindow();
  // The update window (basUpdate::RunUpdate).
  void ShowUpdateEx(bool blnSilent);
  // The details group of the pane; both let waiting messages run.
  void SetDetailGroup(const std::wstring& strTitle, bool blnVisible);
  void SetDetailInfo(const std::wstring& strText);
  static std::wstring GetBooleanText(bool blnState);
  // Accepted and change nothing.
  void SetCommandState(bool blnState) { (void)blnState; }
  void UpdateCommands() {}
  void UpdateShortcutMenus() {}
  // The pane's events.
  void ItemClick(const std::wstring& group, const std::wstring& item);
  void GroupClick(int32_t group, bool& expanded);
  // The window's close request from Shift+X (noted; the window goes to
  // the tray) and the program's exit (noted; the window closes).
  void Quit();
  void ExitProgram();

  // The main window's function and Ctrl keys (noted as "HandleMainKeys 117 0").
  void HandleMainKeys(int16_t& KeyCode, int16_t Shift);

  // --- the tray ---
  // Without a loaded window these are only noted ("ShowSysTrayPopup 网络监控：...").
  void ShowInSysTray(bool blnBalloon, bool blnHide);
  void RemoveFromSysTray();
  void RecoverKorvantaFromSysTray();
  // The tray icon shown flag.
  bool IsInSysTray() const { return in_tray_; }
  void SetInSysTray(bool in_tray) { in_tray_ = in_tray; }
  void SetDefaultTrayIcon();
  void UpdateTrayIcon(HICON icon);
  void UpdateTrayToolTip(const std::wstring& strText);
  std::wstring GetNormalTrayToolTip();
  void ShowSysTrayPopup(const std::wstring& strText);
  void ShowSysTrayPopupRealtimeShield(bool blnEnabled);
  void UpdateShieldMenu(bool blnState);
  void UpdateSysTrayMenu(bool blnPaused);
  void UpdatePendingThreatInfo(int32_t count);
  void RefreshPendingThreatInfo();
  // The tray's mouse: 1 left restores, 2 right pops the menu up at the pointer.
  void TrayMouseUp(int16_t button);
  // Whether real-time protection runs: frmShield.IsMonintoring, unless a
  // test gives its own answer (nullptr: back to the page's).
  void SetProtectionSource(std::function<bool()> source) { protection_ = std::move(source); }
  bool ProtectionRuns();
  // The tray menu (mnuSysTray) and the command of one of its items.
  HMENU TrayMenu() const { return tray_menu_; }
  void TrayMenuCommand(UINT id);
  // --- the update ---
  // The update window's progress texts ("P:42", "A:FINISH:98"): noted
  // ("HandleUpdateProgress A:FINISH:98"), and acted on when the window is
  // loaded: the details group, the tray menu and icon, the database reload,
  // the result and the close after "A:CLOSE".
  void HandleUpdateProgress(const std::wstring& strMessage);
  // The tray menu's update item: "智能更新 " + text (empty: its own caption).
  void SetUpdateMenuProgress(const std::wstring& strText);
  // Reloads the databases after an update when a reload is pending and
  // neither a system scan nor another reload runs; a failed reload stays
  // pending for the next check.
  void ReloadThreatDBs();
  // Shows an update's result (details, balloon; 3 asks to restart Windows).
  void FinishUpdate(int32_t lngCode);
  // Whether a system scan runs: the scan page's answer, unless a test gives
  // its own (nullptr: back to the page's).
  void SetScanningSource(std::function<bool()> source) { scanning_ = std::move(source); }
  bool SystemScanRunning();
  // What the reload after an update runs (the database and rule loads; true
  // when the databases are open afterwards) and what a Yes to the restart
  // question does (the clean exit, then Windows restarts); tests put
  // recorders here, nullptr restores the program's own.
  void SetReloadAction(std::function<bool()> action) { reload_ = std::move(action); }
  void SetRestartAction(std::function<void()> action) { restart_ = std::move(action); }

  // Notes a call for a listening test.
  void Note(const std::wstring& call) const { calls_.Note(call); }
  // A page switch by its member's name: without a window only the name is
  // noted (what the pages' own tests look for).
  void ShowNamed(const wchar_t* name, const wchar_t* key) {
    if (parts_)
      ShowFunction(key);
    else
      Note(name);
  }
  // Where a test listens to the calls, one line each ("HandleMainKeys 117 0").
  CallSeam& CallsSeam() { return calls_; }

 private:
  void MakeTray();
  void MakeControls();
  void Popup(const std::wstring& text);
  void TrayIconForState();

  HWND hwnd_ = nullptr;
  std::unique_ptr<MainWindowParts> parts_;
  bool in_tray_ = false;
  bool centred_ = false;
  HMENU tray_menu_ = nullptr;
  std::function<bool()> protection_;
  std::function<bool()> scanning_;
  std::function<bool()> reload_;
  std::function<void()> restart_;
  CallSeam calls_;
};

// The program's one main window.
frmKorvanta& MainWindow();

// Appends the history entry of the program's start.
void AddProgramStartHistory();
