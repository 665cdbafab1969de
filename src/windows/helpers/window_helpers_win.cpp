/*
 * Wraps the Win32 window calls that the program's windows share and adds the decisions around
 * them. A window's state travels as 0, 1 or 2 between WindowState, the settings file and
 * SetWindowState. Pictures from the resources go through CursorToPicture, which wraps the raw
 * handle. ShowAlert relies on WaitingMessageBox to choose between coming forward and staying
 * behind a waiting dialog. That search looks at the calling thread's windows, so both belong on
 * the thread that shows the boxes.
 */
#include <windows.h>
// after windows.h
#include <shlwapi.h>

#include "foundation/cpu.h"
#include "foundation/ini.h"
#include "startup/entry_services.h"
#include "windows/helpers/window_helpers.h"

#include "controls/listview/listview.h"

namespace basHelper {

int32_t WindowState(HWND form) {
  if (IsIconic(form)) return 1;
  if (IsZoomed(form)) return 2;
  return 0;
}

void SetWindowState(HWND form, int32_t state) {
  ShowWindow(form, state == 2 ? SW_MAXIMIZE : state == 1 ? SW_MINIMIZE : SW_RESTORE);
}

void SaveWindowState(HWND form, std::wstring_view form_name) {
  cINI& ini = MainSettingsINI();
  ini.SetSection(L"Korvanta");
  ini.SetKey(WindowStateKey(form_name));
  ini.SetValue(std::to_wstring(WindowState(form)));
}

void RestoreWindowState(HWND form, std::wstring_view form_name) {
  cINI& ini = MainSettingsINI();
  const int32_t current = WindowState(form);
  ini.SetSystem(false);
  ini.SetSection(L"Korvanta");
  ini.SetKey(WindowStateKey(form_name));
  // The present state serves as the default, so a missing key reads back as `current` and the
  // window is left alone.
  ini.SetDefault(std::to_wstring(current));
  const int32_t stored = WindowStateFromText(ini.Value());
  // The settings object is shared: a default left here would answer later reads of other missing
  // keys with this state number.
  ini.SetDefault(L"");
  if (stored != current) SetWindowState(form, stored);
}

void SafeSetFocus(HWND control) {
  // IsWindowVisible also looks at the parents, so a control on a hidden page is passed over even
  // when its own visible style is set.
  if (!control || !IsWindow(control) || !IsWindowVisible(control) || !IsWindowEnabled(control))
    return;
  SetFocus(control);
}

void CenterForm(HWND form) {
  if (!form || WindowState(form) != 0) return;
  RECT rc{};
  if (!GetWindowRect(form, &rc)) return;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // A 640 by 480 window on a 1920 by 1080 primary screen goes to (640, 300). A window larger than
  // the screen gets negative coordinates, so it overhangs evenly.
  SetWindowPos(form, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowBusyCursor(controls::Surface& form) {
  form.SetMousePointer(controls::kPointerHourglass);
  // Pending messages run inside this call, so handlers of the caller's own window may run before
  // it returns.
  cpu_platform::PumpMessages();
}

void ShowNormalCursor(controls::Surface& form) {
  form.SetMousePointer(controls::kPointerDefault);
  cpu_platform::PumpMessages();
}

void TerminateSelf() {
  TerminateProcess(GetCurrentProcess(), 0);
  // Reached only if the call above returns; it keeps the promise of [[noreturn]].
  ExitProcess(0);
}

controls::PictureRef LoadResBitmap(int32_t id) {
  // Zero sizes without LR_DEFAULTSIZE load the bitmap at its stored size; LoadResIcon passes that
  // flag and gets the system's icon size. A missing resource gives a null handle, which
  // CursorToPicture turns into an empty picture.
  HANDLE bitmap = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                             LR_DEFAULTCOLOR);
  bool is_bitmap = true;
  return CursorToPicture(bitmap, is_bitmap);
}

void AddHeaderArrows(controls::ucListView& list) {
  const controls::PictureRef arrows = LoadResBitmap(2);
  if (arrows.picture)
    list.ImageListHeader_AddBitmap(static_cast<HBITMAP>(arrows.picture->Handle()),
                                   RGB(255, 0, 255));
}

controls::PictureRef LoadResIcon(int32_t id) {
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0,
                           LR_DEFAULTCOLOR | LR_DEFAULTSIZE);
  bool is_bitmap = false;
  return CursorToPicture(icon, is_bitmap);
}

controls::PictureRef CursorToPicture(HANDLE handle, bool& is_bitmap) {
  if (!handle) return {};
  if (is_bitmap) return {L"", mDeclares::BitmapToPicture(static_cast<HBITMAP>(handle))};
  return {L"", mDeclares::IconToPicture(static_cast<HICON>(handle))};
}

void SetTopMost(HWND window, bool topmost) {
  SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

void BringToTop(HWND window) { BringWindowToTop(window); }

void SetForeground(HWND window) { SetForegroundWindow(window); }

namespace {
struct BoxSearch {
  HWND lowest = nullptr;
};

BOOL CALLBACK LowestWaitingBox(HWND w, LPARAM lp) {
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  // A dialog disabled by a box of its own is not the one waiting for the user, so it is passed
  // over. Returning TRUE keeps the enumeration going.
  if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
  auto* s = reinterpret_cast<BoxSearch*>(lp);
  // The lowest in the desktop's order: every other box lies above it.
  bool below = true;
  // Walks down from w; meeting the box found so far means w lies above it. With A over B, the
  // result is B whichever of the two is enumerated first.
  if (s->lowest)
    for (HWND above = GetWindow(w, GW_HWNDNEXT); above; above = GetWindow(above, GW_HWNDNEXT))
      if (above == s->lowest) {
        below = false;
        break;
      }
  if (below) s->lowest = w;
  return TRUE;
}
}  // namespace

HWND WaitingMessageBox() {
  BoxSearch search;
  EnumThreadWindows(GetCurrentThreadId(), LowestWaitingBox, reinterpret_cast<LPARAM>(&search));
  return search.lowest;
}

void ShowAlert(HWND alert, bool activate) {
  if (!alert) return;
  HWND box = WaitingMessageBox();
  // The alert may itself be the dialog the search found; it is then shown in the ordinary way
  // below.
  if (box && box != alert) {
    // SW_SHOWNA would leave a minimised alert minimised, hence the other command for that case.
    ShowWindow(alert, IsIconic(alert) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
    SetWindowPos(alert, box, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  ShowWindow(alert, IsIconic(alert) ? SW_RESTORE : (activate ? SW_SHOWNORMAL : SW_SHOWNA));
  BringWindowToTop(alert);
  if (activate) SetForegroundWindow(alert);
}

void FlashTaskbarButton(HWND window) {
  FLASHWINFO info{};
  info.cbSize = sizeof(info);  // 20 bytes in the 32-bit build
  info.hwnd = window;
  info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;  // 15
  info.uCount = 50;
  info.dwTimeout = 0;
  FlashWindowEx(&info);
}

int32_t GetAverageCharWidth(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, kAverageWidthSample.data(),
                        static_cast<int>(kAverageWidthSample.size()), &size);
  // The old font goes back before the context is released; the stock font needs no deletion.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return AverageCharWidthFromMeasure(size.cx);
}

void SetComboDropDownWidth(HWND combo, int32_t characters) {
  // An average width of 6 and 20 characters give 6 * 24 = 144 pixels.
  const int32_t width = GetAverageCharWidth(GetParent(combo)) * (characters + 4);
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

std::wstring CompactPath(const std::wstring& path, int32_t width, HDC dc) {
  // CompactPathToWidth shortens its argument in place, so it works on a copy.
  std::wstring shown = path;
  basDefender::CompactPathToWidth(shown, width, dc);
  return shown;
}

}  // namespace basHelper
