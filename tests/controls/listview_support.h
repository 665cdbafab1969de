// A form with one list view on it for the list view tests (Windows builds).
#pragma once
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/listview/listview.h"
#include "support/gui_support.h"

namespace listview_test {

struct ListForm {
  testing_support::TestWindow form;
  controls::ControlHost host;
  std::unique_ptr<controls::ucListView> lv = std::make_unique<controls::ucListView>();

  explicit ListForm(int width = 420, int height = 260, bool show = true)
      : form({}, L"Korvanta list view", WS_POPUP | WS_BORDER, width, height, show),
        host(form.hwnd()) {
    lv->Create(host, L"lvTest", 0, 0, width * 15.0f - 60, height * 15.0f - 60);
  }
  // The usual host order: Initialize, image lists, report view, columns.
  void Report(int columns = 3, int column_width = 110) {
    lv->Initialize();
    lv->InitializeImageListSmall();
    lv->InitializeImageListHeader();
    lv->SetViewMode(1);
    for (int c = 0; c < columns; ++c)
      lv->ColumnAdd(static_cast<int16_t>(c), L"列" + std::to_wstring(c),
                    static_cast<int16_t>(column_width));
  }
  void Rows(int n) {
    for (int i = 0; i < n; ++i) {
      lv->ItemAdd(i, L"项目" + std::to_wstring(i), 0, -1);
      for (int c = 1; c < lv->ColumnCount(); ++c)
        lv->SetSubItemText(i, c, L"格" + std::to_wstring(i) + L"." + std::to_wstring(c));
    }
  }
  HWND list() const { return lv->ListHwnd(); }
  // Points to click: inside an item's label, on its check box.
  POINT Label(int item) const {
    RECT rc{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
    return {rc.left + 6, (rc.top + rc.bottom) / 2};
  }
  POINT CheckBox(int item) const {
    RECT rc{LVIR_ICON, 0, 0, 0};
    SendMessageW(list(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
    return {(bounds.left + rc.left) / 2, (rc.top + rc.bottom) / 2};
  }
  RECT Cell(int item, int column) const {
    RECT rc{LVIR_BOUNDS, column, 0, 0};
    rc.top = column;
    rc.left = LVIR_BOUNDS;
    SendMessageW(list(), LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
    return rc;
  }
};

// Real input through the system, as a user's: the cursor is placed, then
// buttons and keys go through SendInput (the list reads the cursor itself).
inline void MoveTo(HWND hwnd, int x, int y) {
  // Topmost and in front: a window another program opens meanwhile must not
  // take the click.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  SetWindowPos(root, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(root);
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  SetCursorPos(pt.x, pt.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = pt.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = pt.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof(in));
}
inline void Buttons(std::initializer_list<DWORD> flags) {
  std::vector<INPUT> in;
  for (DWORD f : flags) {
    INPUT i{};
    i.type = INPUT_MOUSE;
    i.mi.dwFlags = f;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}
// Key presses: each entry down in order, the messages handled while they are
// held (the handlers read the live modifier state), then up in reverse order.
inline void Chord(std::initializer_list<WORD> keys, const std::function<void()>& process) {
  std::vector<INPUT> down, up;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    down.push_back(i);
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    up.insert(up.begin(), i);
  }
  SendInput(static_cast<UINT>(down.size()), down.data(), sizeof(INPUT));
  process();
  SendInput(static_cast<UINT>(up.size()), up.data(), sizeof(INPUT));
  process();
}

}  // namespace listview_test
