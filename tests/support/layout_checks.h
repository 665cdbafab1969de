// Layout checks of the window tests: the main window's page area at its
// default size, whether a rectangle lies whole inside the windows that hold
// it, and whether a window shows what it paints (nothing an earlier size or
// place left on the screen). Windows builds only.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/gui_support.h"
#include "windows/main/main_layout.h"

namespace layout_checks {

// The main window's page area at the window's default size, in twips (the
// same at every density; a page sees it as more pixels at 120 DPI).
inline frmKorvantaLayout::Rect DefaultPageTwips() {
  return *frmKorvantaLayout::ArrangeControls(frmKorvantaLayout::kDesignWidth,
                                             frmKorvantaLayout::kDesignHeight, false, {})
              .picPerspective;
}

// Whether a rectangle in screen coordinates lies whole, and not empty, in the
// client area of `parent`: the user can see and reach what it shows.
inline bool InsideClient(RECT screen, HWND parent) {
  RECT client{};
  GetClientRect(parent, &client);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&screen), 2);
  return screen.right > screen.left && screen.bottom > screen.top && screen.left >= 0 &&
         screen.top >= 0 && screen.right <= client.right && screen.bottom <= client.bottom;
}
inline bool InsideClient(HWND child, HWND parent) {
  RECT rc{};
  GetWindowRect(child, &rc);
  return InsideClient(rc, parent);
}

// Whether a rectangle in screen coordinates lies inside the client area of
// every window from `parent` up to `top`: no window on the way cuts it off.
inline bool InsideUpTo(RECT screen, HWND parent, HWND top) {
  for (HWND w = parent; w; w = GetParent(w)) {
    if (!InsideClient(screen, w)) return false;
    if (w == top) return true;
  }
  return false;
}

// The rectangle as text, for a failing check's message.
inline std::string RectText(RECT rc) {
  return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom) + ")";
}

// What the window shows as it stands against what it paints when asked to
// paint it all now, over the parts given (client coordinates; its whole
// client area when none): empty when they agree, else for each part that
// differs how many pixels do and the first of them (a line or box an earlier
// size or place left behind). One picture of each, so a part looked at
// first does not repaint the next.
inline std::string StalePaint(HWND hwnd, std::vector<RECT> parts = {}) {
  const testing_support::Dib shown = testing_support::PeekClient(hwnd);
  const testing_support::Dib painted = testing_support::CaptureClient(hwnd);
  if (shown.width != painted.width || shown.height != painted.height) return "the size changed";
  const RECT whole{0, 0, shown.width, shown.height};
  if (parts.empty()) parts.push_back(whole);
  std::string found;
  for (RECT area : parts) {
    IntersectRect(&area, &area, &whole);
    int differing = 0, first_x = 0, first_y = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        if (shown.At(x, y) == painted.At(x, y)) continue;
        if (differing++ == 0) first_x = x, first_y = y;
      }
    }
    if (differing == 0) continue;
    if (!found.empty()) found += "; ";
    found += std::to_string(differing) + " pixels differ in " + RectText(area) + ", the first at (" +
             std::to_string(first_x) + "," + std::to_string(first_y) + ")";
  }
  return found;
}

}  // namespace layout_checks
