#include "controls/taskpane/taskpane_layout.h"

#include <algorithm>

namespace controls::taskpane {

namespace {

// A bound on the passes one layout may run again after the scroll bar came or
// went; the narrowing only ever goes one way, so two are enough.
constexpr int kMaxPasses = 4;

enum class PassEnd { kDone, kAgain };

class Pass {
 public:
  Pass(ExplorerBarModel& pane, LayoutHost& host, int32_t sw, int32_t sh)
      : p_(pane), host_(host), sw_(sw), sh_(sh) {}

  PassEnd Run() {
    // The running position is 32-bit: tall content must not wrap around.
    int32_t y = -p_.ScrollOffset;
    p_.AvailableWidth = host_.ScrollBarVisible() ? sw_ - host_.ScrollBarWidth() : sw_;
    if (p_.SpecialGroupVisible) y = Special(y);
    for (int16_t g = 1; g <= p_.NumGroups; ++g) y = Ordinary(p_.Groups[static_cast<size_t>(g)], y);
    if (p_.DetailsGroupVisible) y = Details(y);
    return ScrollRange(y);
  }

 private:
  // Runs one measuring step; once a panel or details body was reached a
  // failing step is skipped and the pass goes on with what it has.
  template <typename F>
  void Step(F&& body) {
    if (!skipping_) {
      body();
      return;
    }
    try {
      body();
    } catch (...) {
    }
  }

  void Header(ExplorerGroup& g, int32_t y) {
    g.HeaderTop = y;
    g.HeaderLeft = p_.BorderOffset;
    g.HeaderBottom = y + kHeaderHeight;
    g.HeaderRight = p_.AvailableWidth - p_.BorderOffset;
  }

  // One item row: its rectangle from x = left to the caption's end; answers
  // the caption's wrapped height.
  int32_t Item(ExplorerItem& item, int32_t left, int32_t y) {
    item.Top = y;
    item.Left = left;
    const int32_t room = p_.AvailableWidth - 56;
    int32_t w = 0, h = 0;
    Step([&] {
      w = host_.TextWidth(item.Caption) + 1;
      if (w >= room) w = room;
    });
    item.Right = 40 + w;
    Step([&] { h = host_.TextHeight(40, p_.AvailableWidth - 16, item.Caption, false); });
    item.Bottom = y + h;
    return h;
  }

  int32_t Special(int32_t y) {
    ExplorerGroup& g = p_.SpecialGroup;
    y += 16;
    Header(g, y);
    y = g.HeaderBottom;
    if (g.Expanded) y = Items(g, y, 20, 8, 8);
    return y + 6;
  }

  int32_t Ordinary(ExplorerGroup& g, int32_t y) {
    y += 5;
    Header(g, y);
    y += kHeaderHeight;
    if (g.Expanded && g.ChildPanel) {
      skipping_ = true;
      int32_t h = 0;
      Step([&] { h = host_.PanelHeight(g); });
      y += h;
      g.BodyHeight = h;
      y -= 10;
    } else if (g.Expanded) {
      y = Items(g, y, 15, 7, 3);
    }
    return y + 3;
  }

  // An open group's items one below the other from 10 below y, `gap` apart;
  // the body ends `margin` below the last. Answers the height reached.
  int32_t Items(ExplorerGroup& g, int32_t y, int32_t left, int32_t gap, int32_t margin) {
    y += 10;
    for (int16_t i = 1; i <= g.ItemCount; ++i) {
      ExplorerItem& item = g.Items[static_cast<size_t>(i)];
      Item(item, left, y);
      y = item.Bottom + gap;
    }
    g.BodyHeight = y - g.HeaderBottom + margin;
    return y + 6;
  }

  int32_t Details(int32_t y) {
    ExplorerGroup& g = p_.DetailsGroup;
    y += 40;
    Header(g, y);
    y = g.HeaderBottom;
    if (!g.Expanded) return y;
    skipping_ = true;
    // A pane narrower than 128 pixels gives the picture a negative space: the
    // text then simply moves up.
    if (p_.HasDetailsImage) y += 12 + sw_ - 128;
    int32_t t1 = 0, t2 = 0, t3 = 0;
    Step([&] { t1 = host_.TextHeight(20, sw_ - 32, p_.DetailsTitle, true); });
    Step([&] { t2 = host_.TextHeight(20, sw_ - 32, p_.DetailsText, false); });
    g.BodyHeight = t1 + t2 + 24;
    Step([&] { t3 = host_.TextHeight(20, p_.AvailableWidth - 24, p_.DetailsTitle, true); });
    p_.DetailsTextRect = {20, y + t3 + 12, p_.AvailableWidth - 24, y + 20 + g.BodyHeight};
    y = p_.DetailsTextRect.bottom;
    if (p_.HasDetailsImage) g.BodyHeight = y - g.HeaderBottom - 12;
    return y;
  }

  void PlaceBar(int32_t max) {
    host_.SetScrollBarRange(kScrollSmallChange, sh_, max);
    host_.PlaceScrollBar(sw_ - host_.ScrollBarWidth(), 0, host_.ScrollBarWidth(), sh_);
  }

  PassEnd ScrollRange(int32_t y) {
    const int32_t overflow = y + p_.ScrollOffset - sh_;
    if (overflow == 0) {
      bool again = false;
      try {
        PlaceBar(1);
        if (host_.ScrollBarVisible()) {
          host_.ShowScrollBar(false);
          again = true;
        }
      } catch (...) {
        p_.services().ErrorHook(L"Couldn't Set ScrollBar Properties");
        return PassEnd::kDone;
      }
      p_.ScrollOffset = 0;
      return again ? PassEnd::kAgain : PassEnd::kDone;
    }
    if (overflow < 0) {
      if (!host_.ScrollBarVisible()) return PassEnd::kDone;
      try {
        host_.ShowScrollBar(false);
      } catch (...) {
        p_.services().ErrorHook(L"Couldn't Set ScrollBar Properties");
        return PassEnd::kDone;
      }
      p_.ScrollOffset = 0;
      return PassEnd::kAgain;
    }
    try {
      PlaceBar(overflow);
      if (host_.ScrollBarVisible()) return PassEnd::kDone;
      if (!host_.PaneVisible()) return PassEnd::kDone;
      host_.ShowScrollBar(true);
    } catch (...) {
      p_.services().ErrorHook(L"Couldn't Set ScrollBar Properties");
      return PassEnd::kDone;
    }
    host_.DoEvents();
    return p_.UpdatesEnabled ? PassEnd::kAgain : PassEnd::kDone;
  }

  ExplorerBarModel& p_;
  LayoutHost& host_;
  int32_t sw_, sh_;
  bool skipping_ = false;
};

}  // namespace

void LayOutPane(ExplorerBarModel& pane, LayoutHost& host, int32_t scale_width,
                int32_t scale_height) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (Pass(pane, host, scale_width, scale_height).Run() == PassEnd::kDone) return;
  }
}

}  // namespace controls::taskpane
