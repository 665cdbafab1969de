// The task pane under the pointer: hover tracking with its events, presses
// and clicks on headers and links, and the pointer entering and leaving.
#include "controls/taskpane/taskpane.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

using taskpane::ExplorerGroup;
using taskpane::ExplorerItem;

// Runs one step of a handler that goes on after its own errors.
template <typename F>
void Step(F&& body) {
  try {
    body();
  } catch (...) {
    basCoreEngine::LogCaught(L"(isExplorerBar.MouseUp)");
  }
}

}  // namespace

bool isExplorerBar::HeaderHit(const ExplorerGroup& g, float x, float y) {
  return taskpane::Hit(g.HeaderLeft, g.HeaderTop, g.HeaderRight, g.HeaderBottom, x, y);
}

bool isExplorerBar::ItemHit(const ExplorerItem& i, float x, float y) {
  return taskpane::Hit(i.Left, i.Top, i.Right, i.Bottom, x, y);
}

void isExplorerBar::RedrawHeader(int16_t g) {
  if (g == taskpane::kSpecialGroup)
    DrawSpecialGroupHeader();
  else if (g == taskpane::kDetailsGroup)
    DrawDetailsGroupHeader();
  else
    DrawGroupHeader(g);
}

// The elements in their fixed order: the special header and items, each
// group's header and items, the details header. visit(group number, item
// number or 0 for the header); items only of shown, expanded groups.
void isExplorerBar::ForEachElement(const std::function<void(int16_t, int16_t)>& visit) {
  if (SpecialGroupVisible) {
    visit(taskpane::kSpecialGroup, 0);
    for (int16_t i = 1; SpecialGroupVisible && SpecialGroup.Expanded && i <= SpecialGroup.ItemCount; ++i)
      visit(taskpane::kSpecialGroup, i);
  }
  for (int16_t g = 1; g <= NumGroups; ++g) {
    visit(g, 0);
    for (int16_t i = 1; g <= NumGroups && Groups[static_cast<size_t>(g)].Expanded &&
                        i <= Groups[static_cast<size_t>(g)].ItemCount;
         ++i)
      visit(g, i);
  }
  if (DetailsGroupVisible) visit(taskpane::kDetailsGroup, 0);
}

void isExplorerBar::PointerTest(float x, float y) {
  DoEvents();
  ForEachElement([&](int16_t g, int16_t i) {
    ExplorerGroup* group = GroupRecord(g);
    if (!group) return;
    if (i == 0) {
      const bool inside = HeaderHit(*group, x, y);
      if (inside == group->HeaderHover) return;
      group->HeaderHover = inside;
      group->HeaderState = inside ? 2 : 1;
      RedrawHeader(g);
      SetHandCur(inside);
      if (inside)
        GroupHover.Raise(group->Key);
      else
        GroupOut.Raise(group->Key);
      return;
    }
    if (i > group->ItemCount) return;
    ExplorerItem& item = group->Items[static_cast<size_t>(i)];
    const bool inside = ItemHit(item, x, y);
    if (inside == item.Hover) return;
    item.Hover = inside;
    DrawItem(g, i, inside ? 2 : 1);
    SetHandCur(inside);
    if (inside)
      ItemHover.Raise(group->Key, item.Key);
    else
      ItemOut.Raise(group->Key, item.Key);
  });
}

void isExplorerBar::MouseMoveHandler(int16_t button, int16_t shift, float x, float y) {
  (void)shift;
  if (button == 0 && Enabled()) {
    const bool running = timUpdate.Enabled();
    timUpdate.SetEnabled(true);
    TrackLeave();
    if (!running) PointerTest(1, 1);  // the hover reset
  }
  PointerTest(x, y);
}

void isExplorerBar::TrackLeave() {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd();
  TrackMouseEvent(&track);
}

void isExplorerBar::OnMouseMove(int16_t button, int16_t shift, float x, float y) {
  try {
    MouseMoveHandler(button, shift, x, y);
  } catch (...) {
    basCoreEngine::LogCaught(L"(isExplorerBar.MouseMove)");
  }
  UserControl::OnMouseMove(button, shift, x, y);
}

std::pair<int16_t, int16_t> isExplorerBar::ElementAt(float x, float y) {
  std::pair<int16_t, int16_t> found{0, 0};
  ForEachElement([&](int16_t g, int16_t i) {
    if (found.first != 0) return;
    ExplorerGroup* group = GroupRecord(g);
    if (!group) return;
    if (i == 0 ? HeaderHit(*group, x, y)
               : i <= group->ItemCount && ItemHit(group->Items[static_cast<size_t>(i)], x, y))
      found = {g, i};
  });
  return found;
}

void isExplorerBar::OnMouseDown(int16_t button, int16_t shift, float x, float y) {
  if (button == kLeftButton) {
    try {
      // The click belongs to what is under the pointer now, in the layout the
      // user sees: a header click that moves the groups must not reach the
      // link that slides under the pointer afterwards.
      pressed_ = ElementAt(x, y);
      const auto [g, i] = pressed_;
      if (ExplorerGroup* group = g != 0 ? GroupRecord(g) : nullptr) {
        if (i == 0) {
          group->HeaderState = 3;
          RedrawHeader(g);
        } else {
          DrawItem(g, i, 3);
        }
      }
    } catch (...) {
      basCoreEngine::LogCaught(L"(isExplorerBar.MouseDown)");
    }
  }
  UserControl::OnMouseDown(button, shift, x, y);
}

void isExplorerBar::ClickHeader(int16_t g) {
  ExplorerGroup* group = GroupRecord(g);
  if (!group) return;
  group->Expanded = !group->Expanded;
  // Hot only while the pointer is on it: a header the pointer test already
  // saw it leave (the groups moved, or it left before the button came up)
  // would otherwise stay hot, as no later move tells it that it was left.
  group->HeaderState = group->HeaderHover ? 2 : 1;
  GroupClick.Raise(g, group->Expanded);
  Paint();
}

void isExplorerBar::ClickItem(int16_t g, int16_t i) {
  ExplorerGroup* group = GroupRecord(g);
  if (!group || !group->Expanded || i < 1 || i > group->ItemCount) return;
  const ExplorerItem& item = group->Items[static_cast<size_t>(i)];
  CurrentItemGroup = g;
  CurrentItemIndex = i;
  DrawItem(g, i, 2);
  // Copies: the listener may change the structure under them.
  ItemClick.Raise(std::wstring(group->Key), std::wstring(item.Key));
}

void isExplorerBar::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
  if (button == kLeftButton) {
    // One element at most: the one pressed, if the button comes up on it.
    const std::pair<int16_t, int16_t> pressed = pressed_;
    pressed_ = {0, 0};
    Step([&] {
      const auto [g, i] = pressed;
      if (g == 0 || ElementAt(x, y) != pressed) return;
      if (i != 0) {
        ClickItem(g, i);
        return;
      }
      ClickHeader(g);
      if (g != taskpane::kSpecialGroup) Surface::Refresh();
    });
  }
  Step([&] { MouseMoveHandler(button, shift, x, y); });
  UserControl::OnMouseUp(button, shift, x, y);
}

void isExplorerBar::HoverTick() {
  try {
    if (IsCursorOverWindow(hwnd())) {
      if (!MouseInside) {
        Paint();
        MouseOver.Raise();
      }
      MouseInside = true;
      return;
    }
    // Out: the timer stops whether or not a tick saw the pointer inside.
    timUpdate.SetEnabled(false);
    if (MouseInside) MouseOut.Raise();
    MouseInside = false;
    PointerTest(1, 1);
  } catch (...) {
    basCoreEngine::LogCaught(L"(isExplorerBar.timUpdate)");
  }
}

}  // namespace controls
