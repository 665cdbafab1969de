// The main window, frmKorvanta: the program's one top-level window (its
// window, start-up, layout, pane and tray are beside this file) and the host
// the pages talk to (main_window_host.h). Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/main/main_window_host.h"

class cPerspective;
struct MainPage;
struct MainWindowParts;

class frmKorvanta final : public MainWindowHost {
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
  // the object is as before its load.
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
  HWND hWnd() const override { return hwnd_; }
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
  void ShowShield() override { ShowFunction(L"frmShield"); }
  void ViewShield() { ShowFunction(L"frmShield"); }
  void ShowSystemScan() override { ShowFunction(L"frmSystemScan"); }
  void ViewSystemScan() override;
  void ViewHistory() override { ShowFunction(L"frmHistory"); }
  void ViewSchedule() { ShowFunction(L"frmSchedule"); }
  void ViewQuarantine() override { ShowFunction(L"frmQuarantine"); }
  void ViewShortcut() override { ShowFunction(L"frmShortcuts"); }
  void ShowNetworkMonitor() { ShowFunction(L"frmNetworkMonitor"); }
  void ShowReportThreat() override { ShowFunction(L"frmReportThreat"); }
  void ShowReportThreatEx(const std::wstring& strFile) override;
  void ShowProvocativeHeuristic() { ShowFunction(L"frmProvocativeHeuristic"); }
  void ShowProvocativeHeuristicEx(const std::wstring& strFile) override;
  void ShowOptions() { ShowFunction(L"frmOptions"); }
  void ShowSupport() { ShowFunction(L"frmSupport"); }
  void ShowOptionSettings(const std::wstring& strKey) override;
  void ShowThreatUserDB() override { ShowOptionSettings(L"frmThreatUserDB"); }
  // The about window, the set-up wizard and the donation dialog, modeless,
  // shown once the window is loaded.
  void ShowAbout(bool blnOwned) override;
  void ShowSetupWizard() override;
  void ShowDonateWindow();
  void UninstallMe() override;
  // The update window (basUpdate::RunUpdate).
  bool ShowUpdateEx(bool blnSilent) override;
  // The details group of the pane; both let waiting messages run.
  void SetDetailGroup(const std::wstring& strTitle, bool blnVisible) override;
  void SetDetailInfo(const std::wstring& strText) override;
  static std::wstring GetBooleanText(bool blnState);
  // Accepted and change nothing.
  void SetCommandState(bool blnState) { (void)blnState; }
  void UpdateCommands() {}
  void UpdateShortcutMenus() {}
  // The pane's events.
  void ItemClick(const std::wstring& group, const std::wstring& item);
  void GroupClick(int32_t group, bool& expanded);
  // The window's close request from Shift+X (the window goes to the tray)
  // and the program's exit (the window closes).
  void Quit();
  void ExitProgram();

  // The main window's function and Ctrl keys.
  void HandleMainKeys(int16_t& KeyCode, int16_t Shift) override;

  // --- the tray ---
  // Without a loaded window these change nothing.
  void ShowInSysTray(bool blnBalloon, bool blnHide) override;
  void RemoveFromSysTray() override;
  void RecoverKorvantaFromSysTray() override;
  // The tray icon shown flag.
  bool IsInSysTray() const override { return in_tray_; }
  void SetInSysTray(bool in_tray) { in_tray_ = in_tray; }
  void SetDefaultTrayIcon() override;
  void UpdateTrayIcon(HICON icon) override;
  void UpdateTrayToolTip(const std::wstring& strText);
  std::wstring GetNormalTrayToolTip();
  void ShowSysTrayPopup(const std::wstring& strText) override;
  void ShowSysTrayPopupRealtimeShield(bool blnEnabled) override;
  void UpdateShieldMenu(bool blnState) override;
  void UpdateSysTrayMenu(bool blnPaused) override;
  void UpdatePendingThreatInfo(int32_t count) override;
  void RefreshPendingThreatInfo();
  // The tray's mouse: 1 left restores, 2 right pops the menu up at the pointer.
  void TrayMouseUp(int16_t button);
  // Whether real-time protection runs: frmShield.IsMonintoring.
  bool ProtectionRuns() override;
  // The tray menu (mnuSysTray) and the command of one of its items.
  HMENU TrayMenu() const { return tray_menu_; }
  void TrayMenuCommand(UINT id);
  // --- the update ---
  // The update window's progress texts ("P:42", "A:FINISH:98"), acted on
  // when the window is loaded: the details group, the tray menu and icon,
  // the database reload, the result and the close after "A:CLOSE".
  void HandleUpdateProgress(const std::wstring& strMessage) override;
  // The tray menu's update item: "智能更新 " + text (empty: its own caption).
  void SetUpdateMenuProgress(const std::wstring& strText);
  // Reloads the databases after an update when a reload is pending and
  // neither a system scan nor another reload runs; a failed reload stays
  // pending for the next check.
  void ReloadThreatDBs() override;
  // Shows an update's result (details, balloon; 3 asks to restart Windows).
  void FinishUpdate(int32_t lngCode);
  // Whether a system scan runs: the scan page's answer.
  bool SystemScanRunning() override;
  bool LoadDatabases() override;
  std::wstring LoadedDatabases() override;
  void RestartWindows() override;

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
};

// The program's one main window itself (MainWindow() is the host the other
// parts talk to).
frmKorvanta& MainForm();

// Appends the history entry of the program's start.
void AddProgramStartHistory();
