// The page frame of the windows tests: a top-level window with a page area
// that hosts pages by name through the hosted-page contract, as the main
// window does (first showing: the page's window becomes a child of the area
// and IsInitialized turns true; every showing hides the others and sizes
// the page with ResizeFormEx in twips). Its message pump previews the keys
// of a page's windows and hands them to the page's KeyDown. Windows builds.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "support/gui_support.h"
#include "windows/hosted_page.h"

class PageFrame {
 public:
  explicit PageFrame(const std::wstring& title = L"Korvanta windows - frame", int width = 640,
                     int height = 480)
      : window_({}, title, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, width, height) {
    area_ = CreateWindowExW(WS_EX_CONTROLPARENT, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            0, 0, width, height, window_.hwnd(), nullptr, nullptr, nullptr);
  }
  HWND hwnd() const { return window_.hwnd(); }
  HWND Area() const { return area_; }

  // Registers a page under its key; a page registered under it before (one
  // a test has since made anew) is replaced.
  void AddPage(const std::wstring& key, IHostedPage& page) { pages_.insert_or_assign(key, &page); }

  // Shows the page of the key; false when there is none.
  bool ShowPage(const std::wstring& key) {
    auto found = pages_.find(key);
    if (found == pages_.end()) return false;
    IHostedPage& page = *found->second;
    if (!page.IsInitialized()) {
      HWND window = page.hwnd();
      SetWindowLongPtrW(window, GWL_STYLE,
                        (GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD);
      SetParent(window, area_);
      page.SetIsInitialized(true);
    }
    for (auto& [other_key, other] : pages_)
      if (other != &page && other->IsInitialized()) ShowWindow(other->hwnd(), SW_HIDE);
    RECT rc;
    GetClientRect(area_, &rc);
    SetWindowPos(page.hwnd(), nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
    page.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                      static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
    ShowWindow(page.hwnd(), SW_SHOW);
    shown_ = &page;
    return true;
  }
  IHostedPage* Shown() const { return shown_; }

  // Dispatches messages until done() (or the time is up), giving the shown
  // page each key pressed in its windows first; a key it sets to 0 goes no further.
  // The bound is for a state that never comes: a click's row took over 10 s
  // to become current beside eight busy processors.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 30000) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    while (!done()) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!Preview(msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (done()) return true;
      }
      if (GetTickCount64() > end) return done();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
  }

 private:
  bool Preview(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !shown_) return false;
    HWND page = shown_->hwnd();
    if (msg.hwnd != page && !IsChild(page, msg.hwnd)) return false;
    int16_t key = static_cast<int16_t>(msg.wParam);
    shown_->KeyDown(key, controls::GetShiftState());
    return key == 0;
  }

  testing_support::TestWindow window_;
  HWND area_ = nullptr;
  std::map<std::wstring, IHostedPage*> pages_;
  IHostedPage* shown_ = nullptr;
};
