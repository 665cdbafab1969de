// The busy animation and the status panel on real windows: the frame shown is
// read from pixels of the known strip (resources/pictures/make_pictures.sh:
// frame i has its dark dot at angle i x 45 degrees of eight dots around (7, 7)).
#include "controls/animation/wait_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/frames/status_panel.h"
#include "support/gui_support.h"

namespace {

using controls::ucBusyWait;

constexpr uint32_t kDark = 0x2040A0, kIdle = 0xBEBEBE;

POINT Dot(int j) {
  const double a = (j * 45 - 90) * 3.14159265358979 / 180;
  return {7 + static_cast<LONG>(std::lround(5 * std::cos(a))),
          7 + static_cast<LONG>(std::lround(5 * std::sin(a)))};
}

// The frame the picture shows: 0-7, 8 for the idle frame, -1 for neither.
int ShownFrame(ucBusyWait& w) {
  const auto dib = testing_support::PeekClient(w.Destination().hwnd());
  if (dib.width < 16) return -1;
  int dark = -1, idle = 0;
  for (int j = 0; j < 8; ++j) {
    const POINT p = Dot(j);
    const uint32_t c = dib.At(p.x, p.y);
    if (c == kDark) dark = j;
    if (c == kIdle) ++idle;
  }
  return idle == 8 ? 8 : dark;
}

struct Panel {
  testing_support::TestWindow form{{}, L"Korvanta wait", WS_POPUP | WS_BORDER, 400, 200};
  controls::ControlHost host{form.hwnd()};
};

// Waits for the next tick and answers the frame it shows.
int NextShown(ucBusyWait& w) {
  const int32_t before = w.FrameIndex();
  testing_support::PumpUntil([&] { return w.FrameIndex() != before; }, 30000);
  return ShownFrame(w);
}

TEST(WaitAnimation, PlayStepsThroughTheStripAndStopShowsTheIdleFrame) {
  Panel p;
  ucBusyWait w;
  ASSERT_TRUE(w.Create(p.host, L"fwWait", 150, 150, 1000, 700));
  EXPECT_FLOAT_EQ(w.Width(), 240);  // always 240 x 240 twips
  EXPECT_FLOAT_EQ(w.Height(), 240);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(ShownFrame(w), 8);
  // Slow enough that each frame is read before the next tick on a busy machine.
  w.SetAnimationSpeed(250);
  w.PlayWait();
  w.PlayWait();  // already playing: nothing restarts
  EXPECT_TRUE(w.TimerRunning());
  std::vector<int> shown;
  for (int i = 0; i < 9; ++i) shown.push_back(NextShown(w));
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));

  w.StopWait();
  EXPECT_FALSE(w.TimerRunning());
  EXPECT_EQ(w.FrameIndex(), 0);
  EXPECT_EQ(ShownFrame(w), 8);
  w.PlayWait();
  EXPECT_EQ(NextShown(w), 1);  // starts again at frame 1
  w.StopWait();
}

TEST(WaitAnimation, BackColorWhilePlayingRecoloursTheNextFrame) {
  Panel p;
  ucBusyWait w;
  ASSERT_TRUE(w.Create(p.host, L"fwWait", 150, 150, 240, 240));
  w.SetBackColor(0xFFFFFF);
  w.SetAnimationSpeed(30);
  w.PlayWait();
  NextShown(w);
  EXPECT_EQ(testing_support::PeekClient(w.Destination().hwnd()).At(0, 0), 0xFFFFFFu);
  w.SetBackColor(0x00C000);  // green, 0x00BBGGRR
  const int frame = NextShown(w);
  EXPECT_GE(frame, 0);
  EXPECT_LT(frame, 8);
  EXPECT_EQ(testing_support::PeekClient(w.Destination().hwnd()).At(0, 0), 0x00C000u);
  w.StopWait();
}

TEST(WaitAnimation, IsPlayingAloneStartsNothingAndPlayWaitThenDoesNothing) {
  Panel p;
  ucBusyWait w;
  ASSERT_TRUE(w.Create(p.host, L"fwWait", 150, 150, 240, 240));
  w.SetIsPlaying(true);
  EXPECT_TRUE(w.IsPlaying());
  EXPECT_FALSE(w.TimerRunning());
  w.PlayWait();
  EXPECT_FALSE(w.TimerRunning());
  EXPECT_EQ(ShownFrame(w), 8);
}

TEST(WaitAnimation, StoredSettingsAreReadWithTheirKeys) {
  Panel p;
  const auto bag = controls::PropertyBag::FromText(
      L"AnimationSpeed = 250\nBackColor = 0x00FF0000\nIsPlaying = False\n");
  ucBusyWait w;
  ASSERT_TRUE(w.Create(p.host, L"fwWait", 150, 150, 240, 240, &bag));
  EXPECT_EQ(w.AnimationSpeed(), 250);
  EXPECT_EQ(w.BackColor(), 0x00FF0000u);
  EXPECT_EQ(testing_support::PeekClient(w.Destination().hwnd()).At(0, 0), 0x0000FFu);
  controls::PropertyBag saved = w.SaveProperties();
  EXPECT_EQ(saved.ReadLong(L"animationspeed", 0), 250);
  EXPECT_FALSE(saved.Contains(L"IsPlaying"));
}

TEST(StatusPanel, ShowsTitleStatusAndPlaysItsAnimation) {
  Panel p;
  controls::ucStatus st;
  ASSERT_TRUE(st.Create(p.host, L"stWait", 0, 0, 5250, 1785));
  EXPECT_EQ(st.TitleLabel().Caption(), L"卫犀(Korvanta)");
  EXPECT_EQ(st.StatusLabel().Caption(), L"＃");
  EXPECT_EQ(st.MousePointer(), controls::kPointerHourglass);
  EXPECT_TRUE(st.Picture().picture != nullptr);  // the splash logo
  st.SetStatus(L"正在加载病毒库…");
  EXPECT_EQ(st.StatusLabel().Caption(), L"正在加载病毒库…");
  EXPECT_EQ(st.Animation().BackColor(), 0xFFFFFFu);
  st.Animation().SetAnimationSpeed(250);
  st.Play();
  EXPECT_TRUE(st.Animation().TimerRunning());
  EXPECT_EQ(NextShown(st.Animation()), 1);
  st.Pause();
  EXPECT_FALSE(st.Animation().TimerRunning());
  EXPECT_EQ(ShownFrame(st.Animation()), 8);
}

}  // namespace
