// A tooltip window's tools reach the platform's tooltip window whether it is
// made at once or waits until a start-up ends: each tool's text, area and
// kind as the platform's control reports them.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "controls/base/tip_window.h"
#include "support/gui_support.h"

namespace {

using testing_support::TestWindow;

// The platform's record of a tool of the owner; false when it has none.
bool PlatformTool(HWND tips, HWND owner, UINT_PTR id, TTTOOLINFOW& info, std::wstring& text) {
  wchar_t buffer[128] = {};
  info = {};
  info.cbSize = sizeof(info);
  info.hwnd = owner;
  info.uId = id;
  info.lpszText = buffer;
  if (!SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) return false;
  text = buffer;
  return true;
}

TEST(TipWindow, ToolsReachTheWindowMadeAtOnceOrWhenTheDeferralEnds) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    TestWindow owner({}, L"Korvanta test", WS_POPUP, 200, 100, false);
    HWND child = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                 owner.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    const auto child_id = reinterpret_cast<UINT_PTR>(child);
    controls::TipWindow::DeferMaking(deferred);
    controls::TipWindow tips;
    tips.Create(owner.hwnd());
    EXPECT_EQ(tips.hwnd() == nullptr, deferred);
    EXPECT_TRUE(tips.SetTool(1, L"区域", false));
    tips.SetArea(1, RECT{10, 20, 60, 40});
    EXPECT_TRUE(tips.SetTool(child_id, L"旧文字", true));
    EXPECT_FALSE(tips.SetTool(child_id, L"子窗口", true));  // changed, not added again
    EXPECT_EQ(tips.Text(child_id), L"子窗口");
    EXPECT_EQ(tips.Text(7), L"");
    controls::TipWindow::DeferMaking(false);
    ASSERT_NE(tips.hwnd(), nullptr);
    EXPECT_EQ(GetWindow(tips.hwnd(), GW_OWNER), owner.hwnd());
    // One added once the window stands goes straight to it.
    EXPECT_TRUE(tips.SetTool(2, L"后加", false));
    tips.SetArea(2, RECT{0, 0, 5, 5});

    const struct {
      UINT_PTR id;
      const wchar_t* text;
      UINT flags;
      RECT area;
    } rows[] = {{1, L"区域", TTF_SUBCLASS, {10, 20, 60, 40}},
                {child_id, L"子窗口", TTF_SUBCLASS | TTF_IDISHWND, {}},
                {2, L"后加", TTF_SUBCLASS, {0, 0, 5, 5}}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      TTTOOLINFOW info{};
      std::wstring text;
      ASSERT_TRUE(PlatformTool(tips.hwnd(), owner.hwnd(), row.id, info, text));
      EXPECT_EQ(text, row.text);
      EXPECT_EQ(info.uFlags & (TTF_SUBCLASS | TTF_IDISHWND), row.flags);
      if (!(row.flags & TTF_IDISHWND)) EXPECT_TRUE(EqualRect(&info.rect, &row.area));
    }
    HWND made = tips.hwnd();
    tips.Destroy();
    EXPECT_FALSE(IsWindow(made));
  }
}

TEST(TipWindow, OneGoneOrWithoutItsOwnerBeforeTheDeferralEndsIsNeverMade) {
  TestWindow kept({}, L"Korvanta test", WS_POPUP, 100, 100, false);
  TestWindow closed({}, L"Korvanta test", WS_POPUP, 100, 100, false);
  controls::TipWindow::DeferMaking(true);
  auto gone = std::make_unique<controls::TipWindow>();
  gone->Create(kept.hwnd());
  gone->SetTool(1, L"不再", false);
  gone.reset();  // its place in the waiting list goes with it
  controls::TipWindow orphan;
  orphan.Create(closed.hwnd());
  orphan.SetTool(1, L"无主", false);
  closed.Destroy();
  controls::TipWindow::DeferMaking(false);
  EXPECT_EQ(orphan.hwnd(), nullptr);
  EXPECT_EQ(orphan.Text(1), L"无主");
  HWND stray = nullptr;
  for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
       w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr))
    if (GetWindow(w, GW_OWNER) == kept.hwnd()) stray = w;
  EXPECT_EQ(stray, nullptr);
}

}  // namespace
