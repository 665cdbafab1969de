// A demo page's panel of push buttons and labels: a custom control whose
// child buttons run a function when clicked, and which runs posted actions
// once the page is on screen (a dialog a page opens by itself).
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"

class DemoButtonPanel : public controls::UserControl {
 public:
  // A push button at a place in twips.
  HWND AddButton(const std::wstring& caption, float left, float top, float width, float height,
                 std::function<void()> on_click) {
    const int id = 100 + static_cast<int>(clicks_.size());
    HWND button = CreateWindowExW(0, L"Button", caption.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                  ToPixelsX(left), ToPixelsY(top), ToPixelsX(width),
                                  ToPixelsY(height), hwnd(), reinterpret_cast<HMENU>(
                                      static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
    clicks_.push_back(std::move(on_click));
    return button;
  }
  // A self-sizing transparent label; bold labels are a size larger.
  controls::Label& AddLabel(const std::wstring& caption, float left, float top, bool bold = false) {
    auto label = std::make_unique<controls::Label>();
    label->Create(*this, L"lbl" + std::to_wstring(labels_.size()), left, top, 6000, 300);
    label->SetBackStyle(0);
    label->SetAutoSize(true);
    if (bold) {
      controls::FontDescription font = Font().Description();
      font.Size = 12;
      font.Bold = true;
      label->SetFont(font);
    }
    label->SetCaption(caption);
    labels_.push_back(std::move(label));
    return *labels_.back();
  }
  // Runs the action from the message loop, after the page has been shown.
  void Post(std::function<void()> action) {
    posted_.push_back(std::move(action));
    PostMessageW(hwnd(), WM_APP, posted_.size() - 1, 0);
  }

 protected:
  void InitProperties() override { SetBackColor(0x8000000F); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      const size_t i = LOWORD(wParam) - 100;
      if (i < clicks_.size()) clicks_[i]();
      return 0;
    }
    if (msg == WM_APP && wParam < posted_.size()) {
      posted_[wParam]();
      return 0;
    }
    return UserControl::WindowProc(msg, wParam, lParam);
  }

 private:
  std::vector<std::function<void()>> clicks_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::unique_ptr<controls::Label>> labels_;
};
