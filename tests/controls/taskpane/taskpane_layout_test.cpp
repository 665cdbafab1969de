// The task pane's layout pass over fixed text measures: header and item
// rectangles, body heights, the details text, and the scroll bar's rules.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controls/taskpane/taskpane_layout.h"

namespace tp = controls::taskpane;

namespace {

constexpr int kCharWidth = 6;   // every character 6 pixels wide
constexpr int kLineHeight = 12; // every line 12 high

struct Host : tp::LayoutHost, tp::PaneServices {
  bool bar_visible = false, pane_visible = true, bar_fails = false;
  int bar_width = 17;
  int small_change = 0, large_change = 0, max = 0;
  int bar_left = 0, bar_height = 0;
  int shows = 0;
  int panel_height = 50;
  std::vector<std::wstring> hooks;

  int32_t TextWidth(const std::wstring& text) override {
    return static_cast<int32_t>(text.size()) * kCharWidth;
  }
  int32_t TextHeight(int32_t left, int32_t right, const std::wstring& text, bool) override {
    if (text.empty()) return 0;
    const int per_line = std::max(1, (right - left) / kCharWidth);
    return static_cast<int32_t>((text.size() + per_line - 1) / per_line) * kLineHeight;
  }
  int32_t PanelHeight(const tp::ExplorerGroup&) override { return panel_height; }
  bool PaneVisible() override { return pane_visible; }
  bool ScrollBarVisible() override { return bar_visible; }
  int32_t ScrollBarWidth() override { return bar_width; }
  void SetScrollBarRange(int32_t s, int32_t l, int32_t m) override {
    if (bar_fails) throw std::runtime_error("bar");
    small_change = s;
    large_change = l;
    max = m;
  }
  void PlaceScrollBar(int32_t left, int32_t, int32_t, int32_t height) override {
    bar_left = left;
    bar_height = height;
  }
  void ShowScrollBar(bool visible) override {
    bar_visible = visible;
    ++shows;
  }
  void ShowErrorBox(const std::wstring&) override {}
  void ErrorHook(const std::wstring& text) override { hooks.push_back(text); }
};

struct Pane {
  Host host;
  tp::ExplorerBarModel model{host};
  Pane() { model.UpdatesEnabled = true; }
  void LayOut(int w, int h) { tp::LayOutPane(model, host, w, h); }
  // The bottom of the content in unscrolled coordinates, from the last
  // header: how tall a pane must be to hold exactly this content.
};

TEST(TaskPaneLayout, CollapsedGroupsAre32PixelsApart) {
  Pane p;
  for (int i = 0; i < 4; ++i) p.model.AddGroup(L"g" + std::to_wstring(i), L"组");
  for (int i = 1; i <= 4; ++i) p.model.Groups[i].Expanded = false;
  p.LayOut(200, 400);
  for (int i = 1; i <= 4; ++i) {
    const tp::ExplorerGroup& g = p.model.Groups[i];
    EXPECT_EQ(g.HeaderTop, 5 + 32 * (i - 1)) << i;
    EXPECT_EQ(g.HeaderBottom, g.HeaderTop + 24);
    EXPECT_EQ(g.HeaderLeft, 8);
    EXPECT_EQ(g.HeaderRight, 200 - 8);
  }
  EXPECT_FALSE(p.host.bar_visible);
  EXPECT_EQ(p.model.AvailableWidth, 200);
}

TEST(TaskPaneLayout, ExpandedGroupWithOneItemTakesItsRowsAndGaps) {
  Pane p;
  p.model.AddGroup(L"a", L"A");
  p.model.AddItem(L"a", L"i", L"item");  // one line: h = 12
  p.model.AddGroup(L"b", L"B");
  p.model.Groups[2].Expanded = false;
  p.LayOut(200, 400);
  const int h = kLineHeight;
  const tp::ExplorerGroup& a = p.model.Groups[1];
  EXPECT_EQ(a.BodyHeight, 10 + h + 7 + 3);
  EXPECT_EQ(p.model.Groups[2].HeaderTop, 5 + 24 + 10 + h + 7 + 6 + 3 + 5);
  const tp::ExplorerItem& item = a.Items[1];
  EXPECT_EQ(item.Left, 15);
  EXPECT_EQ(item.Top, 5 + 24 + 10);
  EXPECT_EQ(item.Right, 40 + 4 * kCharWidth + 1);
  EXPECT_EQ(item.Bottom, item.Top + h);
}

TEST(TaskPaneLayout, LongCaptionsEndAtTheColumnAndWrap) {
  Pane p;
  p.model.AddGroup(L"a", L"A");
  p.model.AddItem(L"a", L"long", std::wstring(40, L'x'));  // 240 px wide
  p.model.AddSpecialGroup(L"S");
  p.model.AddItem(-1, L"s", std::wstring(40, L'x'));
  p.LayOut(200, 400);
  const tp::ExplorerItem& item = p.model.Groups[1].Items[1];
  EXPECT_EQ(item.Right, 200 - 16);
  // Wrapped between 40 and 184: 24 characters a line, two lines.
  EXPECT_EQ(item.Bottom - item.Top, 2 * kLineHeight);
  const tp::ExplorerItem& special = p.model.SpecialGroup.Items[1];
  EXPECT_EQ(special.Left, 20);
  EXPECT_EQ(special.Right, 200 - 16);
  EXPECT_EQ(p.model.SpecialGroup.HeaderTop, 16);
  // Special body: 10 + 24 + 8 rows, + 8; then 6 + 6 before the next group.
  EXPECT_EQ(p.model.SpecialGroup.BodyHeight, 10 + 24 + 8 + 8);
  EXPECT_EQ(p.model.Groups[1].HeaderTop, 16 + 24 + 10 + 24 + 8 + 6 + 6 + 5);
}

TEST(TaskPaneLayout, DetailsGroupWithAndWithoutPicture) {
  for (bool picture : {false, true}) {
    Pane p;
    p.model.AddDetailsGroup(L"详细信息", std::wstring(10, L't'), std::wstring(50, L'x'));
    p.model.HasDetailsImage = picture;
    p.LayOut(200, 800);
    const tp::ExplorerGroup& d = p.model.DetailsGroup;
    EXPECT_EQ(d.HeaderTop, 40);
    // Title: one line between 20 and 168 (24 chars); text: 50 chars, 3 lines.
    const int t1 = 12, t2 = 36;
    const int y = d.HeaderBottom + (picture ? 12 + 200 - 128 : 0);
    EXPECT_EQ(p.model.DetailsTextRect, (tp::PaneRect{20, y + t1 + 12, 200 - 24, y + 20 + t1 + t2 + 24}))
        << picture;
    EXPECT_EQ(d.BodyHeight, picture ? p.model.DetailsTextRect.bottom - d.HeaderBottom - 12
                                    : t1 + t2 + 24);
  }
}

TEST(TaskPaneLayout, ScrollBarRules) {
  // Content: two collapsed groups, 5 + 32 + 24 + 3 = 64 pixels.
  auto two = [](Pane& p) {
    p.model.AddGroup(L"a", L"A");
    p.model.AddGroup(L"b", L"B");
    p.model.Groups[1].Expanded = p.model.Groups[2].Expanded = false;
  };
  {  // exact fit: the bar hides and the offset goes back to 0
    Pane p;
    two(p);
    p.host.bar_visible = true;
    p.model.ScrollOffset = 6;
    p.LayOut(200, 64);
    EXPECT_FALSE(p.host.bar_visible);
    EXPECT_EQ(p.model.ScrollOffset, 0);
    EXPECT_EQ(p.model.AvailableWidth, 200);
    EXPECT_EQ(p.model.Groups[1].HeaderTop, 5);
  }
  {  // overflow shows the bar, sets its range and narrows the columns
    Pane p;
    two(p);
    p.LayOut(200, 50);
    EXPECT_TRUE(p.host.bar_visible);
    EXPECT_EQ(p.host.max, 14);
    EXPECT_EQ(p.host.small_change, 4);
    EXPECT_EQ(p.host.large_change, 50);
    EXPECT_EQ(p.host.bar_left, 200 - 17);
    EXPECT_EQ(p.host.bar_height, 50);
    EXPECT_EQ(p.model.AvailableWidth, 200 - 17);
    EXPECT_EQ(p.model.Groups[1].HeaderRight, 200 - 17 - 8);
    // Scrolling by n moves every rectangle up by n.
    const int top1 = p.model.Groups[1].HeaderTop, top2 = p.model.Groups[2].HeaderTop;
    p.model.ScrollOffset = 10;
    p.LayOut(200, 50);
    EXPECT_EQ(p.model.Groups[1].HeaderTop, top1 - 10);
    EXPECT_EQ(p.model.Groups[1].HeaderTop, -5);
    EXPECT_EQ(p.model.Groups[2].HeaderTop, top2 - 10);
    // Growing the pane back hides the bar and resets the offset.
    p.LayOut(200, 300);
    EXPECT_FALSE(p.host.bar_visible);
    EXPECT_EQ(p.model.ScrollOffset, 0);
    EXPECT_EQ(p.model.Groups[1].HeaderTop, 5);
  }
  {  // a hidden pane never shows its bar
    Pane p;
    two(p);
    p.host.pane_visible = false;
    p.LayOut(200, 50);
    EXPECT_FALSE(p.host.bar_visible);
    EXPECT_EQ(p.host.shows, 0);
  }
  {  // an empty pane
    Pane p;
    p.LayOut(200, 50);
    EXPECT_FALSE(p.host.bar_visible);
    EXPECT_EQ(p.model.ScrollOffset, 0);
  }
  {  // a bar that cannot be set: the hook hears it, the pass ends
    Pane p;
    two(p);
    p.host.bar_fails = true;
    p.LayOut(200, 50);
    EXPECT_EQ(p.host.hooks, std::vector<std::wstring>{L"Couldn't Set ScrollBar Properties"});
    EXPECT_FALSE(p.host.bar_visible);
  }
}

TEST(TaskPaneLayout, ChildPanelBodiesAndTallContent) {
  Pane p;
  p.model.AddGroup(L"a", L"A");
  int16_t resolved = 0;
  ASSERT_TRUE(p.model.SetGroupChildRecord(1, reinterpret_cast<controls::Surface*>(&p), resolved));
  p.model.AddGroup(L"b", L"B");
  p.model.Groups[2].Expanded = false;
  p.LayOut(200, 1000);
  EXPECT_EQ(p.model.Groups[1].BodyHeight, 50);
  EXPECT_EQ(p.model.Groups[2].HeaderTop, 5 + 24 + 50 - 10 + 3 + 5);

  // Content far past 32,767 pixels keeps counting (no wrap to negative).
  Pane tall;
  for (int i = 0; i < 1500; ++i) {
    tall.model.AddGroup(L"g" + std::to_wstring(i), L"G");
    tall.model.Groups.back().Expanded = false;
  }
  tall.LayOut(200, 400);
  EXPECT_EQ(tall.model.Groups[1500].HeaderTop, 5 + 32 * 1499);
  EXPECT_EQ(tall.host.max, 5 + 32 * 1499 + 24 + 3 - 400);
}

}  // namespace
