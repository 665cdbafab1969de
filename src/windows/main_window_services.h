// The main window's members that the hosted pages call, as far as the main
// window is not built yet: the least stand-in behind the real names. Each
// call is recorded (name and arguments) so the pages' tests can see what a
// page asked of the main window. The main window replaces this file. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class frmKorvanta {
 public:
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
  // Whether the window sits in the tray (false until a test sets it).
  bool IsInSysTray() const { return in_tray_; }
  void SetInSysTray(bool in_tray) { in_tray_ = in_tray; }
  // The update window's progress texts ("P:42", "A:FINISH:98"): recorded
  // ("HandleUpdateProgress A:FINISH:98").
  void HandleUpdateProgress(const std::wstring& strMessage) {
    calls_.push_back(L"HandleUpdateProgress " + strMessage);
  }

  // What the pages called, one line each ("HandleMainKeys 117 0").
  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  HWND hwnd_ = nullptr;
  bool in_tray_ = false;
  std::vector<std::wstring> calls_;
};

// The program's one main window.
frmKorvanta& MainWindow();
