// Points of a tree view's lines for real clicks (a node's tick box, button
// and name), a double click as a user gives it, and a node's tick box
// brought into view as a user brings it: by clicks on the tree's scroll
// bars. Win32, under Wine and Xvfb (xdo_input.h).
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/gui_support.h"
#include "xdo_input.h"

namespace tree_clicks {

// The node's line in the tree's client area (its text alone when text_only);
// false when the tree shows it nowhere (a parent closed).
inline bool NodeLine(HWND tree, HTREEITEM node, RECT& line, bool text_only = false) {
  std::memcpy(&line, &node, sizeof(node));  // the node goes in, its line comes out
  return SendMessageW(tree, TVM_GETITEMRECT, text_only, reinterpret_cast<LPARAM>(&line)) != FALSE;
}

// The first and the last point of a node's line, left to right, where the
// tree's hit test finds the part `flag` of that node; {-1, -1} when none.
inline std::pair<POINT, POINT> PartOfLine(HWND tree, HTREEITEM node, UINT flag) {
  RECT line{};
  if (!NodeLine(tree, node, line)) return {{-1, -1}, {-1, -1}};
  const int y = (line.top + line.bottom) / 2;
  const auto on_part = [&](int x) {
    TVHITTESTINFO hit{};
    hit.pt = {x, y};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit.hItem == node && (hit.flags & flag);
  };
  for (int x = std::max<LONG>(line.left, 0); x < line.right; ++x) {
    if (!on_part(x)) continue;
    int last = x;
    while (last + 1 < line.right && on_part(last + 1)) ++last;
    return {{x, y}, {last, y}};
  }
  return {{-1, -1}, {-1, -1}};
}

// The point of a node's tick box in the tree's client area: a few pixels
// inside its left edge. {-1, -1} when its line shows no box whole: none
// at all, or one cut by the left edge (the tree scrolled sideways).
inline POINT StateIconPoint(HWND tree, HTREEITEM node) {
  const POINT first = PartOfLine(tree, node, TVHT_ONITEMSTATEICON).first;
  if (first.x <= 0) return {-1, -1};  // its left edge may lie outside
  return {first.x + 3, first.y};
}

// The middle of a node's expand button, or of its name, in the tree's
// client area; {-1, -1} when its line shows none.
inline POINT ButtonPoint(HWND tree, HTREEITEM node) {
  const auto [first, last] = PartOfLine(tree, node, TVHT_ONITEMBUTTON);
  if (first.x < 0) return first;
  return {(first.x + last.x) / 2, first.y};
}
inline POINT NamePoint(HWND tree, HTREEITEM node) {
  RECT text{};
  if (!NodeLine(tree, node, text, true)) return {-1, -1};
  return {(text.left + text.right) / 2, (text.top + text.bottom) / 2};
}

// A double click at a point of the tree's client area, as a user gives it.
inline bool DoubleClick(HWND tree, POINT at) {
  xdo::BringToFront(tree);
  xdo::Run(L"mousemove 0 0");
  return xdo::Run(xdo::MoveTo(xdo::ScreenPoint(tree, at.x, at.y)) +
                  L" click --repeat 2 --delay 80 1");
}

namespace detail {

// A click on a scroll bar's trough, between its thumb and the arrow on the
// side asked for (a page that way), waited for by the position it moves.
inline bool PageOnce(HWND tree, bool vertical, bool forward) {
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof(bar);
  if (!GetScrollBarInfo(tree, vertical ? OBJID_VSCROLL : OBJID_HSCROLL, &bar) ||
      (bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)))
    return false;
  const RECT& r = bar.rcScrollBar;
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  // Offsets along the bar from its start.
  const int along = forward ? (bar.xyThumbBottom + length - bar.dxyLineButton) / 2
                            : (bar.dxyLineButton + bar.xyThumbTop) / 2;
  POINT at = vertical ? POINT{(r.left + r.right) / 2, r.top + along}
                      : POINT{r.left + along, (r.top + r.bottom) / 2};
  ScreenToClient(tree, &at);
  const int which = vertical ? SB_VERT : SB_HORZ;
  const int before = GetScrollPos(tree, which);
  return xdo::Click(tree, at.x, at.y) &&
         testing_support::PumpUntil([&] { return GetScrollPos(tree, which) != before; });
}

}  // namespace detail

// Pages the tree on its scroll bars until the node's line lies whole in
// the client area and its tick box is whole at the left; false when that
// does not come.
inline bool ScrollIntoView(HWND tree, HTREEITEM node) {
  for (int pages = 0; pages < 100; ++pages) {
    RECT line{}, text{}, client{};
    if (!NodeLine(tree, node, line) || !NodeLine(tree, node, text, true)) return false;
    GetClientRect(tree, &client);
    if (line.top < 0 || line.bottom > client.bottom) {
      if (!detail::PageOnce(tree, true, line.top >= 0)) return false;
    } else if (StateIconPoint(tree, node).x < 0) {
      if (!detail::PageOnce(tree, false, text.left >= client.right)) return false;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace tree_clicks
