#include "windows/update/update_servers_window.h"

#include <algorithm>
#include <vector>

#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "foundation/error_log.h"
#include "windows/export/dialog_common.h"
#include "windows/main/perspective.h"
#include "windows/update_servers/update_servers_page.h"

namespace update_servers_window {

namespace {

constexpr wchar_t kWindowClass[] = L"KorvantaUpdateServersWindow";
constexpr wchar_t kPageKey[] = L"frmUpdateServers";
// Inner size in twips: the page at its own size above the close button's row.
constexpr float kPageWidth = 8430, kPageHeight = 5220;
constexpr float kRowHeight = 555, kButtonWidth = 1215, kButtonHeight = 375, kMargin = 120;

struct Window {
  HWND form = nullptr;
  HWND cmdClose = nullptr;
  controls::OwnedFont font;
  cPerspective pages;
  // Where the page stood before (its host, its size, shown), to go back there.
  HWND previous_host = nullptr;
  RECT previous_rect{};
  bool previous_shown = false;
  bool page_given_back = false;
};

Window* g_window = nullptr;

void Layout(Window& w) {
  const controls::TwipsSize inner = controls::InnerTwips(w.form);
  const float page_height = inner.height - kRowHeight;
  if (inner.width > 0 && page_height > 0)
    w.pages.ResizePerspective(kPageKey, inner.width, page_height);
  list_dialogs::PlaceChild(w.cmdClose, inner.width - kButtonWidth - kMargin,
                           inner.height - kRowHeight + (kRowHeight - kButtonHeight) / 2,
                           kButtonWidth, kButtonHeight);
}

// The page leaves the window before the window goes: back into the host it
// stood in, or unloaded, so that its host makes it anew there.
void GiveBackPage(Window& w) {
  if (w.page_given_back) return;
  w.page_given_back = true;
  frmUpdateServers& page = UpdateServersPage();
  if (w.previous_host && IsWindow(w.previous_host) && page.Loaded()) {
    HWND window = page.hwnd();
    basWindow::EmbedWindow(window, w.previous_host);
    SetWindowPos(window, nullptr, w.previous_rect.left, w.previous_rect.top,
                 w.previous_rect.right - w.previous_rect.left,
                 w.previous_rect.bottom - w.previous_rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    basWindow::ShowEmbeddedWindow(window, w.previous_shown);
  } else {
    page.Unload();
  }
}

void Close(Window& w) {
  GiveBackPage(w);
  if (IsWindow(w.form)) DestroyWindow(w.form);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (w && w->form == hwnd) {
    switch (msg) {
      case WM_SIZE:
        Layout(*w);
        return 0;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
          Close(*w);
          return 0;
        }
        break;
      case WM_CLOSE:
        Close(*w);
        return 0;
      case WM_DESTROY:
        // Its owner went first (the program ends): the page goes with it.
        GiveBackPage(*w);
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM list) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

}  // namespace

void ShowModal(HWND owner) {
  if (g_window) return;  // one at a time
  Window w;
  try {
    w.form = list_dialogs::OpenForm(kWindowClass, FormProc, list_dialogs::kFixedDialog,
                                    list_dialogs::kFixedDialogEx, kPageWidth,
                                    kPageHeight + kRowHeight, owner, &w);
    if (!w.form) return;
    g_window = &w;
    list_dialogs::SetCaption(w.form, L"更新服务器", 147);
    w.font = controls::MakeDialogFont(w.form);
    w.cmdClose = list_dialogs::MakeChild(w.form, L"Button", L"关闭(&C)",
                                         BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonWidth,
                                         kButtonHeight, w.font.get(), L"cmdClose", IDCANCEL);
    frmUpdateServers& page = UpdateServersPage();
    if (page.IsInitialized() && page.Loaded()) {
      HWND window = page.hwnd();
      w.previous_host = GetParent(window);
      w.previous_shown = IsWindowVisible(window) != FALSE;
      GetWindowRect(window, &w.previous_rect);
      MapWindowPoints(nullptr, w.previous_host, reinterpret_cast<POINT*>(&w.previous_rect), 2);
      // Taken over as it stands: this window's host embeds it anew.
      page.SetIsInitialized(false);
    }
    w.pages.SetParentWnd(w.form);
    w.pages.SetSize(kPageWidth, kPageHeight);
    w.pages.AddPerspective(kPageKey, page);
    // Embedded here (made here when it stood nowhere); initialised again, as
    // its old host left it, for when it goes back there.
    w.pages.SetPerspective(kPageKey);
    Layout(w);
    // Modal to the whole thread, as the question before it was.
    std::vector<HWND> waiting;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&waiting));
    std::erase(waiting, w.form);
    // The owner waits too while it is still hidden (a run that asks as it loads).
    if (owner && IsWindowEnabled(owner) &&
        std::find(waiting.begin(), waiting.end(), owner) == waiting.end())
      waiting.push_back(owner);
    for (HWND other : waiting) EnableWindow(other, FALSE);
    ShowWindow(w.form, SW_SHOW);
    SetForegroundWindow(w.form);
    list_dialogs::RunModal(w.form, nullptr);
    for (HWND other : waiting)
      if (IsWindow(other)) EnableWindow(other, TRUE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Servers.Show)");
  }
  if (IsWindow(w.form)) Close(w);
  GiveBackPage(w);
  g_window = nullptr;
}

}  // namespace update_servers_window
