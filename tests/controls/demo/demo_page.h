// What a page of controls_demo gets: the form (the page window, in twips), its
// control host, and a place to keep what it makes until the page closes.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/control_host.h"

struct DemoPage {
  HWND form = nullptr;
  controls::ControlHost* host = nullptr;
  std::vector<std::shared_ptr<void>> kept;

  // A new object the page keeps alive while it is shown.
  template <typename T, typename... Args>
  T& Make(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    kept.push_back(object);
    return *object;
  }
};

// Pages that open a window of their own take their title only once that
// window is drawn, so a screenshot that waits for the page's title shows the
// window whole (not its controls still black).
namespace demo_page {

// Marks the page's title as not ready yet; answers the title to set later.
inline std::wstring OpeningTitle(HWND form) {
  wchar_t text[128] = L"";
  GetWindowTextW(form, text, 128);
  SetWindowTextW(form, (std::wstring(text) + L" (opening)").c_str());
  return text;
}

// Gives the window its title a moment from now. A title reaches the display
// at once, while what was just drawn reaches it only when the program next
// hands its drawing over (when idle): a screenshot taken as the title came
// showed the window half drawn.
inline void TitleSoon(HWND form, const std::wstring& title) {
  static std::map<UINT_PTR, std::pair<HWND, std::wstring>> soon;
  const UINT_PTR id = SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto it = soon.find(id);
    if (it == soon.end()) return;
    if (IsWindow(it->second.first)) SetWindowTextW(it->second.first, it->second.second.c_str());
    soon.erase(it);
  });
  if (id)
    soon[id] = {form, title};
  else
    SetWindowTextW(form, title.c_str());
}

// Draws the window and its controls now, then gives the page its title.
inline void TitleWhenDrawn(HWND form, HWND window, const std::wstring& title) {
  if (window)
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  TitleSoon(form, title);
}

// Gives a window of its own its caption only once it is visible, its content
// is in (`ready`) and it was drawn some ticks before: a busy display maps a
// new window late and loses a redraw made before that, and a screenshot that
// waits for the caption would show the window undrawn.
// Call it before the window is shown: the caption changes at once, but the
// display may map the window under its old caption before the change reaches it.
inline void CaptionWhenDrawn(HWND window, const std::wstring& caption,
                             std::function<bool()> ready = {}) {
  struct Pending {
    HWND window;
    std::wstring caption;
    std::function<bool()> ready;
    int ticks = 0;
    int drawn_at = 0;
  };
  static std::map<UINT_PTR, Pending> pending;
  SetWindowTextW(window, (caption + L" (opening)").c_str());
  const UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
    auto it = pending.find(id);
    if (it == pending.end()) return;
    Pending& p = it->second;
    const bool gone = !IsWindow(p.window);
    ++p.ticks;
    if (!gone && p.ticks < 100) {
      if (p.ticks < 3 || !IsWindowVisible(p.window) || (p.ready && !p.ready())) return;
      if (p.drawn_at == 0) {
        RedrawWindow(p.window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        p.drawn_at = p.ticks;
        return;
      }
      if (p.ticks < p.drawn_at + 3) return;
    }
    KillTimer(nullptr, id);
    // Drawn some ticks ago: drawing it again now would be on the display
    // after the caption.
    if (!gone) SetWindowTextW(p.window, p.caption.c_str());
    pending.erase(it);
  });
  if (id) pending[id] = Pending{window, caption, std::move(ready)};
}

}  // namespace demo_page

#define DEMO_PAGE(name, title) void BuildPage_##name(DemoPage& page);
#include "demo_pages.def"
#undef DEMO_PAGE
