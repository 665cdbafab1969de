// Input as a user gives it: xdotool clicks, drags and keys on the Xvfb
// display that Wine draws on. The window is made topmost and brought to the
// front first, and the input waits until it is shown and in front, so a
// window another program opens meanwhile does not take the input. Wine hands
// a host program back without a process handle, so an xdotool run is not
// waited for: the test pumps until the state it expects (the state is the
// judge; xdotool's exit code does not come through Wine either).
// Windows builds under Wine only.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/gui_support.h"
#include "support/test_support.h"

namespace xdo {

// Runs xdotool with the arguments on the host; true when it was started (and
// waited for where the platform hands back its process).
inline bool Run(const std::wstring& arguments) {
  const std::wstring program = testing_support::FromHostPath("/usr/bin/xdotool");
  std::wstring command = L"xdotool " + arguments;
  // xdotool gets standard handles of its own: handed the test program's,
  // the host program sometimes left the test program's output lost (whole
  // runs printed nothing after their first click).
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = null;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &si, &pi);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    std::fprintf(stderr, "xdotool not started (error %lu): %ls\n", GetLastError(), command.c_str());
    return false;
  }
  // Wine may hand a host program back without a process handle; its thread
  // handle is then a stale number, and closing it closed whatever that named
  // (once this program's own output).
  if (!pi.hProcess) return true;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine does not hand on a host program's exit code (a run that did its
  // work ends "1"): the test judges the input by the state it leads to.
  (void)code;
  return true;
}

// Topmost and in front; waits (messages dispatched, at most 5 s) until the
// window is shown and its top-level window is the foreground window, since
// input sent earlier goes to whatever the display showed there.
inline void BringToFront(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  SetWindowPos(root, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(root);
  testing_support::PumpUntil(
      [&] { return IsWindowVisible(hwnd) && GetForegroundWindow() == root; }, 5000);
}

inline POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return pt;
}

inline std::wstring Xy(POINT pt) { return std::to_wstring(pt.x) + L" " + std::to_wstring(pt.y); }

// The pointer to a screen point and waited for there. "mousemove --sync"
// waits for the pointer to leave where it is, so a move to the point it is
// already at (the OK buttons of two pages shown one after the other) waits
// 15 s and fails, and the click chained to it never comes: the pointer
// first goes to a point beside it.
inline std::wstring MoveTo(POINT pt) {
  return L"mousemove " + Xy({pt.x + 1, pt.y}) + L" mousemove --sync " + Xy(pt);
}

// A left click at a point of the window's client area.
inline bool Click(HWND hwnd, int x, int y) {
  BringToFront(hwnd);
  return Run(MoveTo(ScreenPoint(hwnd, x, y)) + L" click 1");
}

// A click at the middle of a child window.
inline bool ClickCentre(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return Click(hwnd, rc.right / 2, rc.bottom / 2);
}

// Presses the left button at one point, moves to another and lets go.
inline bool Drag(HWND hwnd, POINT from, POINT to) {
  BringToFront(hwnd);
  return Run(MoveTo(ScreenPoint(hwnd, from.x, from.y)) + L" mousedown 1" +
             L" mousemove --sync " + Xy(ScreenPoint(hwnd, (from.x + to.x) / 2, (from.y + to.y) / 2)) +
             L" mousemove --sync " + Xy(ScreenPoint(hwnd, to.x, to.y)) + L" mouseup 1");
}

// The X window Wine draws a top-level window in (0 when Wine names none).
inline unsigned long long XWindowOf(HWND hwnd) {
  return reinterpret_cast<unsigned long long>(
      GetPropW(GetAncestor(hwnd, GA_ROOT), L"__wine_x11_whole_window"));
}

// Key names as xdotool takes them ("F6", "ctrl+f", "Return"). The keys go
// to the X input focus, which is first given to the window's X window (no
// window manager does it on the test display).
inline bool Key(HWND hwnd, const std::wstring& keys) {
  BringToFront(hwnd);
  // A window X does not show yet refuses the focus; the keys then go to
  // the focus Wine gave it.
  if (const unsigned long long x_window = XWindowOf(hwnd))
    Run(L"windowfocus " + std::to_wstring(x_window));
  return Run(L"key " + keys);
}

}  // namespace xdo
