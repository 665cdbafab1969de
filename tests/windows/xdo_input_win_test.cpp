// The test input itself: xdotool runs given one after the other reach the
// window in that order, each at its own point, even when the test handles
// no message between them; a run xdotool refuses is reported as failed.
#include <gtest/gtest.h>
#include <windows.h>
#include <windowsx.h>

#include <vector>

#include "support/gui_support.h"
#include "xdo_input.h"

namespace {

TEST(XdoInput, ClicksGivenInARowLandInTheirOrderAtTheirPoints) {
  std::vector<POINT> pressed;
  testing_support::TestWindow w(
      [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK)
          pressed.push_back({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return DefWindowProcW(h, m, wp, lp);
      },
      L"Korvanta input order", WS_POPUP | WS_BORDER, 320, 240);
  // Far apart (no double click), back and forth across the window.
  const std::vector<POINT> points = {{30, 30}, {280, 200}, {40, 190}, {270, 40}, {160, 120}};
  for (const POINT& p : points) ASSERT_TRUE(xdo::Click(w.hwnd(), p.x, p.y));
  ASSERT_TRUE(testing_support::PumpUntil([&] { return pressed.size() >= points.size(); }, 10000))
      << "clicks were lost";
  ASSERT_EQ(pressed.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(pressed[i].x, points[i].x) << i;
    EXPECT_EQ(pressed[i].y, points[i].y) << i;
  }
}

TEST(XdoInput, ARunXdotoolRefusesIsAFailure) {
  EXPECT_FALSE(xdo::Run(L"no-such-command"));
  EXPECT_TRUE(xdo::Run(L"getmouselocation"));
}

}  // namespace
