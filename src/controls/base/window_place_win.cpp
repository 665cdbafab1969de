#include "controls/base/window_place.h"

#include <unordered_map>

namespace controls {

namespace {
// The window's rectangle in its parent's client area (the screen's for a
// top-level window).
bool PlacedAt(HWND hwnd, RECT& rc) {
  if (!GetWindowRect(hwnd, &rc)) return false;
  HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
  if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rc), 2);
  return true;
}

// What each window was last asked for and where that left it: a combo box
// keeps its own height (the height asked for sets its drop-down list), so it
// never stands at the rectangle asked for, yet asking again changes nothing.
struct Placed {
  RECT asked;
  RECT got;
};
std::unordered_map<HWND, Placed>& PlacedTable() {
  thread_local std::unordered_map<HWND, Placed> table;
  return table;
}
constexpr size_t kPlacedKept = 4096;

}  // namespace

bool PlaceWindow(HWND hwnd, int x, int y, int width, int height, bool repaint, bool copy_bits) {
  if (!hwnd) return false;
  const RECT asked{x, y, x + width, y + height};
  std::unordered_map<HWND, Placed>& table = PlacedTable();
  RECT now{};
  if (PlacedAt(hwnd, now)) {
    if (EqualRect(&now, &asked)) return true;
    auto it = table.find(hwnd);
    if (it != table.end() && EqualRect(&it->second.asked, &asked) && EqualRect(&it->second.got, &now))
      return true;
  }
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW) |
                    (copy_bits ? 0 : SWP_NOCOPYBITS);
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, flags)) return false;
  RECT got{};
  if (PlacedAt(hwnd, got) && !EqualRect(&got, &asked)) {
    if (table.size() >= kPlacedKept) table.clear();
    table[hwnd] = Placed{asked, got};
  }
  return true;
}

bool SizeWindow(HWND hwnd, int width, int height, bool* resized) {
  if (resized) *resized = false;
  if (!hwnd) return false;
  RECT rc{};
  if (GetWindowRect(hwnd, &rc) && rc.right - rc.left == width && rc.bottom - rc.top == height)
    return true;
  const bool done = SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
  if (resized) *resized = done;
  return done;
}

}  // namespace controls
