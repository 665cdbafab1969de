// What the tests of the shortcuts, schedules and target-picker windows
// share: a fresh base folder for the user stores, the page's questions and
// notices answered and kept, a message pump that goes through the program's
// own loop step (so window key filters such as the picker's Ctrl+O work),
// real clicks on toolbar buttons and list rows, Ctrl+letter keys typed on
// the display, and the tip shown where the pointer rests. Windows builds.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/store_files.h"
#include "actions/store_environment.h"
#include "controls/edit/key_filter.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"
#include "windows/page_parts/page_parts.h"
#include "xdo_input.h"

namespace list_pages {

class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 5000; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\~KTU\\"; }
};

// A fresh base folder with the store settings.
class StoreFolder {
 public:
  StoreFolder() {
    std::wstring base = folder_.path();
    if (base.back() != L'\\') base += L'\\';
    SetBaseFolder(base);
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    basStoreEnvironment::SetUserStoreSettings(&settings_);
    // What an earlier test's stores left marked (unread, told) is not this folder's.
    basStoreFiles::Reset();
  }
  ~StoreFolder() { basStoreEnvironment::SetUserStoreSettings(nullptr); }
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;

 private:
  testing_support::TempFolder folder_;
  Settings settings_;
};

// The page's messages, answered with `answer` and kept in order.
class Messages {
 public:
  Messages() {
    page_parts::SetMessageHook([this](const std::wstring& text, UINT flags) {
      shown.push_back(text);
      flags_.push_back(flags);
      return answer;
    });
  }
  ~Messages() { page_parts::SetMessageHook(nullptr); }
  std::vector<std::wstring> shown;
  std::vector<UINT> flags_;
  int answer = IDYES;
};

// Dispatches through the program's loop step until done() or the time is up.
inline bool Pump(const std::function<bool()>& done, DWORD timeout_ms = 10000) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      controls::ProcessMessage(msg);
      if (done()) return true;
    }
    if (GetTickCount64() > end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// A real click; the pointer leaves first, as a move to where it already is
// never ends xdotool's wait for the move.
inline bool Click(HWND hwnd, int x, int y) {
  xdo::Run(L"mousemove 0 0");
  return xdo::Click(hwnd, x, y);
}
inline bool ClickCentre(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return Click(hwnd, rc.right / 2, rc.bottom / 2);
}

// A toolbar button's command as its click sends it (synchronous).
inline void Press(controls::ucToolbar& bar, int32_t button) {
  SendMessageW(bar.hwnd(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(bar.ToolbarWindow()));
}

// A row made the list's current one, selected alone (no click is reported).
inline void ChooseRow(controls::ucListView& list, int32_t item) {
  list.SetItemSelected(-1, false);
  list.SetItemFocused(item, true);
  list.SetItemSelected(item, true);
  list.SetCurrentItem(item);
}

// A double click on a row, as the mouse gives it to the list (synchronous).
inline void DoubleClickRowMessage(controls::ucListView& list, int32_t item) {
  ChooseRow(list, item);
  RECT rc{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
  const LPARAM at = MAKELPARAM(rc.left + 8, (rc.top + rc.bottom) / 2);
  SendMessageW(list.ListHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list.ListHwnd(), WM_LBUTTONUP, 0, at);
}

// A click on a column header, as the mouse gives it to the header (synchronous).
inline void ClickHeaderMessage(controls::ucListView& list, int16_t column) {
  RECT rc{};
  SendMessageW(list.HeaderHwnd(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rc));
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  const LPARAM at = MAKELPARAM(pt.x, pt.y);
  // The list reads the column under the pointer.
  ClientToScreen(list.HeaderHwnd(), &pt);
  SetCursorPos(pt.x, pt.y);
  SendMessageW(list.HeaderHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list.HeaderHwnd(), WM_LBUTTONUP, 0, at);
}

inline bool ClickButton(controls::ucToolbar& bar, int32_t button) {
  RECT rc{};
  SendMessageW(bar.ToolbarWindow(), TB_GETRECT, button, reinterpret_cast<LPARAM>(&rc));
  return Click(bar.ToolbarWindow(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

inline bool ClickRow(controls::ucListView& list, int32_t item) {
  RECT rc{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
  return Click(list.ListHwnd(), rc.left + 8, (rc.top + rc.bottom) / 2);
}

inline bool DoubleClickRow(controls::ucListView& list, int32_t item) {
  RECT rc{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
  xdo::BringToFront(list.ListHwnd());
  xdo::Run(L"mousemove 0 0");
  return xdo::Run(L"mousemove --sync " +
                  xdo::Xy(xdo::ScreenPoint(list.ListHwnd(), rc.left + 8, (rc.top + rc.bottom) / 2)) +
                  L" click --repeat 2 --delay 80 1");
}

// dx moves the click off the last one, so two clicks never make a double click.
inline bool ClickHeader(controls::ucListView& list, int16_t column, int dx = 0) {
  RECT rc{};
  SendMessageW(list.HeaderHwnd(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rc));
  return Click(list.HeaderHwnd(), (rc.left + rc.right) / 2 + dx, (rc.top + rc.bottom) / 2);
}

// Keys (a letter, or xdotool's "shift+r r") typed on the display with Ctrl
// held until done(), the focus on `focus` (a window of the top-level window
// `top`); see xdo::HeldUntil.
template <typename PumpFn>
bool CtrlKey(HWND top, HWND focus, const std::wstring& letter, const std::function<bool()>& done,
             PumpFn pump) {
  xdo::BringToFront(top);
  SetFocus(focus);
  return xdo::HeldUntil(focus, L"ctrl", letter, pump, done);
}

// The texts of one column, row by row.
inline std::vector<std::wstring> Column(const controls::ucListView& list, int32_t column) {
  std::vector<std::wstring> texts;
  for (int32_t row = 0; row < list.Count(); ++row) texts.push_back(list.SubItemText(row, column));
  return texts;
}

// The text of the tooltip window of this thread that shows now; empty when
// none shows.
inline std::wstring ShownTip() {
  std::wstring found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM out) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0 || !IsWindowVisible(w)) return TRUE;
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        if (!SendMessageW(w, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) return TRUE;
        tool.lpszText = text;
        SendMessageW(w, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        *reinterpret_cast<std::wstring*>(out) = text;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The pointer brought onto the middle of a window by real moves and left
// there until a tooltip of this thread shows; its text (empty when none
// showed in `pump`'s time).
template <typename PumpFn>
std::wstring TipWhereThePointerRests(HWND hwnd, PumpFn pump) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  xdo::BringToFront(hwnd);
  xdo::Run(L"mousemove 0 0");
  xdo::Run(xdo::MoveTo(xdo::ScreenPoint(hwnd, rc.right / 2, rc.bottom / 2)));
  pump([] { return !ShownTip().empty(); });
  return ShownTip();
}

inline int RowNamed(const controls::ucListView& list, const std::wstring& name) {
  for (int32_t row = 0; row < list.Count(); ++row)
    if (list.ItemText(row) == name) return row;
  return -1;
}

}  // namespace list_pages
