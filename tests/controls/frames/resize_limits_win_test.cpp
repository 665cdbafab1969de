// cResize on a real top-level window: the system's size query and the sizes it enforces.
#include "controls/frames/resize_limits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/subclass_test_util.h"

namespace {

using controls::cResize;
using namespace controls_test;

// One row of the conversion table: a size in twips, the twips per pixel on each axis, and the
// pixels expected. The densities are doubles because a row may give a fraction, such as 14.6.
struct PixelCase {
  int32_t x_twips, y_twips;
  double tppx, tppy;
  LONG x, y;
};

class ResizePixels : public ::testing::TestWithParam<PixelCase> {};

// The cut shows where the quotient is not whole: 5500 / 15 is 366.67 and must give 366, where
// rounding would give 367.
TEST_P(ResizePixels, TwipsBecomePixelsCutTowardZero) {
  const auto& c = GetParam();
  POINT p = cResize::ToPixels(c.x_twips, c.y_twips, c.tppx, c.tppy);
  EXPECT_EQ(p.x, c.x);
  EXPECT_EQ(p.y, c.y);
}

// The 14.6 and 15.4 row shows that the density is rounded to a whole number before the division.
// Both become 15, so 7250 gives 483 on each axis; dividing by the raw values would give 496 and
// 470.
INSTANTIATE_TEST_SUITE_P(Table, ResizePixels,
                         ::testing::Values(PixelCase{10500, 7250, 15, 15, 700, 483},
                                           PixelCase{5500, 3720, 15, 15, 366, 248},
                                           PixelCase{0, 0, 15, 15, 0, 0},
                                           PixelCase{7250, 7250, 14.6, 15.4, 483, 483},
                                           PixelCase{1440, 1440, 12, 20, 120, 72}));

// Measures the outer size, frame included, because the track limits bound the whole window and not
// its client area.
SIZE WindowSize(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST(Resize, MainWindowMinimumIs700By483PixelsAt15TwipsPerPixel) {
  // The literal pixel sizes below hold only at 15 twips per pixel, so any other density stops the
  // test here.
  ASSERT_EQ(std::lround(controls::TwipsPerPixelX()), 15);
  ASSERT_EQ(std::lround(controls::TwipsPerPixelY()), 15);
  Log log;
  OwnWindow w(log);
  cResize limits;
  limits.SetMinX(10500);
  limits.SetMinY(7250);
  // The screen size goes in as twips, so dividing by 15 again gives back exactly the screen's
  // pixels.
  limits.SetMaxX(GetSystemMetrics(SM_CXSCREEN) * 15);
  limits.SetMaxY(GetSystemMetrics(SM_CYSCREEN) * 15);
  limits.RestrictFrmResize(w.hwnd());
  EXPECT_TRUE(limits.FrmRestricted());

  MINMAXINFO info{};
  info.ptMaxPosition = POINT{-7, -9};
  // Sending the query directly shows the raw answer before any window size depends on it.
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.ptMinTrackSize.x, 700);
  EXPECT_EQ(info.ptMinTrackSize.y, 483);
  EXPECT_EQ(info.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(info.ptMaxTrackSize.y, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(info.ptMaxPosition.x, -7);  // the fields it does not set keep their values

  // The system asks while it sizes the window and keeps it at the minimum.
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(WindowSize(w.hwnd()).cx, 700);
  EXPECT_EQ(WindowSize(w.hwnd()).cy, 483);
  // The limits are read when asked, so they may change while restricted.
  limits.SetMinX(6000);
  // Changing the limit resizes nothing by itself; this new size request makes the system ask
  // again. 6000 / 15 gives the 400 expected.
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(WindowSize(w.hwnd()).cx, 400);
  // Other messages reach the window's own procedure.
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);

  limits.ReleaseRestrictFrmReisze(w.hwnd());
  EXPECT_FALSE(limits.FrmRestricted());
  // The same request now succeeds: 200 is below both earlier minimums, 700 and 400, so a limit
  // still in force would show.
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(WindowSize(w.hwnd()).cx, 200);
}

TEST(Resize, RestrictToScreenKeepsTheMinimumAndTheScreenAtMost) {
  Log log;
  OwnWindow w(log);
  cResize limits;
  limits.RestrictToScreen(w.hwnd(), 10500, 7250);
  EXPECT_TRUE(limits.FrmRestricted());
  EXPECT_EQ(limits.MinX(), 10500);
  EXPECT_EQ(limits.MinY(), 7250);
  MINMAXINFO info{};
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 1);
  // The expected minimum is worked out at the current density, so unlike the test above this one
  // needs no fixed 15 twips per pixel.
  const POINT least = cResize::ToPixels(10500, 7250, controls::TwipsPerPixelX(),
                                        controls::TwipsPerPixelY());
  EXPECT_EQ(info.ptMinTrackSize.x, least.x);
  EXPECT_EQ(info.ptMinTrackSize.y, least.y);
  EXPECT_EQ(info.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(info.ptMaxTrackSize.y, GetSystemMetrics(SM_CYSCREEN));
  // The system keeps the window within both while it sizes it.
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(WindowSize(w.hwnd()).cx, least.x);
  EXPECT_EQ(WindowSize(w.hwnd()).cy, least.y);
  limits.ReleaseRestrictFrmReisze(w.hwnd());
}

TEST(Resize, WindowDestroyedWhileRestrictedLeavesTheObjectReleased) {
  Log log;
  cResize limits;
  {
    // The inner block ends the window's life while limits lives on. Nothing calls the release
    // method, so the cleared state can only come from the window's destruction.
    OwnWindow w(log);
    limits.RestrictFrmResize(w.hwnd());
  }
  EXPECT_FALSE(limits.FrmRestricted());
}

}  // namespace
