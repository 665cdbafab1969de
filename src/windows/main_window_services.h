// The main window, frmKorvanta: the program's one top-level window (its
// window, start-up and layout are in src/windows/main/). The members that
// later work will build (the shared keys, the tray) are still recorded
// stand-ins: each call is kept (name and arguments) so the pages' tests can
// see what a page asked of the main window. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cPerspective;
struct MainWindowParts;

class frmKorvanta {
 public:
  frmKorvanta();
  ~frmKorvanta();

  // Makes the window and runs its start-up (InitMainWindow), then shows it
  // (hidden in the tray after "/AutoStart"). False when the window could not be made.
  bool Load();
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

  // The tray's members: recorded ("ShowInSysTray False False",
  // "UpdatePendingThreatInfo 0"); hiding hides the window.
  void ShowInSysTray(bool balloon, bool hide);
  void UpdatePendingThreatInfo(int32_t count);

  // The window that owns the pages' dialogs (none until a host sets it).
  HWND hWnd() const { return hwnd_; }
  void SetHWnd(HWND hwnd) { hwnd_ = hwnd; }

  // The main window's function and Ctrl keys: recorded, handled by nobody.
  void HandleMainKeys(int16_t& KeyCode, int16_t Shift);

  // What real-time protection asks of the tray and the menus: recorded
  // ("SetDefaultTrayIcon", "UpdateSysTrayMenu True").
  void SetDefaultTrayIcon();
  void UpdateShieldMenu(bool blnState);
  void UpdateSysTrayMenu(bool blnPaused);
  void ShowSysTrayPopupRealtimeShield(bool blnEnabled);
  // A tray balloon with the text: recorded ("ShowSysTrayPopup 网络监控：...").
  void ShowSysTrayPopup(const std::wstring& strText);
  // Switches to the threat-report page: recorded ("ShowReportThreat").
  void ShowReportThreat() { calls_.push_back(L"ShowReportThreat"); }
  // Whether the window sits in the tray (false until a test sets it).
  bool IsInSysTray() const { return in_tray_; }
  void SetInSysTray(bool in_tray) { in_tray_ = in_tray; }
  // The update window's progress texts ("P:42", "A:FINISH:98"): recorded
  // ("HandleUpdateProgress A:FINISH:98").
  void HandleUpdateProgress(const std::wstring& strMessage) {
    calls_.push_back(L"HandleUpdateProgress " + strMessage);
  }

  // The tray's removal and the window's return from the tray, and the
  // threat-report page with a file: recorded; the return shows the window.
  void RemoveFromSysTray() { calls_.push_back(L"RemoveFromSysTray"); }
  void RecoverKorvantaFromSysTray() {
    calls_.push_back(L"RecoverKorvantaFromSysTray");
    if (hwnd_) ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  }
  void ShowReportThreatEx(const std::wstring& strFile) {
    calls_.push_back(L"ShowReportThreatEx " + strFile);
  }

  // The system-scan page's page switches: recorded ("ViewSystemScan", "ViewShortcut").
  void ViewSystemScan() { calls_.push_back(L"ViewSystemScan"); }
  void ViewShortcut() { calls_.push_back(L"ViewShortcut"); }
  // The protection page and the system-scan page as the main view: recorded
  // ("ShowShield", "ShowSystemScan").
  void ShowShield() { calls_.push_back(L"ShowShield"); }
  void ShowSystemScan() { calls_.push_back(L"ShowSystemScan"); }

  // What the pages called, one line each ("HandleMainKeys 117 0").
  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  HWND hwnd_ = nullptr;
  std::unique_ptr<MainWindowParts> parts_;
  bool in_tray_ = false;
  std::vector<std::wstring> calls_;
};

// The program's one main window.
frmKorvanta& MainWindow();

// Appends the history entry of the program's start.
void AddProgramStartHistory();
