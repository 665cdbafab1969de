// The slider on a real window: setters and their events, presses, drags and
// releases posted as the system would, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/base/screen_units.h"
#include "controls/slider/slider.h"
#include "support/gui_support.h"

namespace {

using controls::ucSlider;

// The connections are declared after the slider and the log, so they are destroyed before the
// objects their handlers use.
struct SliderForm {
  testing_support::TestWindow form{{}, L"Korvanta slider", WS_POPUP | WS_BORDER, 200, 200};
  controls::ControlHost host{form.hwnd()};
  ucSlider slider;
  std::vector<std::string> log;
  Event<>::Connection change, first, last, click;
  Event<int16_t>::Connection down, up;

  // The scan-level chooser: 16 x 137 pixels, 1 to 4.
  SliderForm() {
    slider.Create(host, L"sldLevel", 0, 0, 16 * controls::TwipsPerPixelX(),
                  137 * controls::TwipsPerPixelY());
    // SetMin refuses a value that reaches Max, so Max goes first. The handlers are subscribed only
    // afterwards, which keeps the events of this setup out of the log.
    slider.SetMax(4);
    slider.SetMin(1);
    change = slider.Change.Subscribe([this] { log.push_back("change"); });
    first = slider.ArrivedFirst.Subscribe([this] { log.push_back("first"); });
    last = slider.ArrivedLast.Subscribe([this] { log.push_back("last"); });
    click = slider.Click.Subscribe([this] { log.push_back("click"); });
    down = slider.SliderMouseDown.Subscribe([this](int16_t) { log.push_back("down"); });
    up = slider.SliderMouseUp.Subscribe([this](int16_t) { log.push_back("up"); });
    testing_support::PumpUntilIdle();
  }
  // Posts a mouse message in client pixels of the slider and handles it before returning, so a
  // test can check the result on its next line.
  void Post(UINT msg, WPARAM keys, int x, int y) {
    PostMessageW(slider.hwnd(), msg, keys, MAKELPARAM(x, y));
    testing_support::PumpUntilIdle();
  }
};

TEST(Slider, OutOfRangeSetsRaise380AndChangeNothing) {
  SliderForm f;
  ASSERT_EQ(f.slider.Value(), 1);
  f.log.clear();
  struct Case {
    // Pointers to the setters let one loop cover all three. The cases are a Value just outside 1
    // to 4, a Min equal to or above Max, and a Max equal to or below Min.
    void (ucSlider::*set)(int32_t);
    int32_t value;
  } cases[] = {{&ucSlider::SetValue, 5}, {&ucSlider::SetValue, 0}, {&ucSlider::SetMin, 4},
               {&ucSlider::SetMin, 9},   {&ucSlider::SetMax, 1},   {&ucSlider::SetMax, -3}};
  for (const auto& c : cases) {
    try {
      (f.slider.*c.set)(c.value);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.value;
    } catch (const controls::ControlError& e) {
      EXPECT_EQ(e.number(), 380);
    }
  }
  EXPECT_EQ(f.slider.Value(), 1);
  EXPECT_EQ(f.slider.Min(), 1);
  EXPECT_EQ(f.slider.Max(), 4);
  EXPECT_TRUE(f.log.empty());
}

TEST(Slider, ValueEventsComeInOrderAndMinMovesTheValueButMaxDoesNot) {
  SliderForm f;
  f.log.clear();
  f.slider.SetValue(1);  // the same value: nothing
  EXPECT_TRUE(f.log.empty());
  f.slider.SetValue(4);
  EXPECT_EQ(f.log, (std::vector<std::string>{"change", "last"}));
  EXPECT_EQ(f.slider.ThumbTop(), 0);
  f.log.clear();
  // Placed afresh in 1 to 9, Value 4 would stand at 121 - 121 * 3 / 8 = 75.6; the thumb staying at
  // 0 shows that SetMax does not move it.
  f.slider.SetMax(9);  // Value and thumb stay
  EXPECT_EQ(f.slider.Value(), 4);
  EXPECT_EQ(f.slider.ThumbTop(), 0);
  EXPECT_TRUE(f.log.empty());
  // The old Value 4 would still fit in 2 to 9, yet SetMin puts the Value on the new Min and so
  // raises the arrival event too.
  f.slider.SetMin(2);
  EXPECT_EQ(f.slider.Value(), 2);
  EXPECT_EQ(f.log, (std::vector<std::string>{"change", "first"}));
}

TEST(Slider, APressOffTheThumbCentresItAndTheValueSnaps) {
  SliderForm f;
  f.log.clear();
  // Position 60 gives 2.51, which rounds to 3, and the thumb then snaps to the place of 3 at
  // 40.33. The value event comes before the mouse event.
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 68);  // thumb top 68 - 8 = 60
  EXPECT_TRUE(f.slider.Dragging());
  EXPECT_EQ(f.slider.Value(), 3);
  EXPECT_NEAR(f.slider.ThumbTop(), 40.33, 0.01);
  EXPECT_EQ(f.log, (std::vector<std::string>{"change", "down"}));
  f.Post(WM_MOUSEMOVE, MK_LBUTTON, 8, 500);  // beyond the end: Min
  EXPECT_EQ(f.slider.Value(), 1);
  EXPECT_EQ(f.slider.ThumbTop(), 121);
  // One value spans 121 / 3 = 40.3 pixels, so a thumb less than about 20 pixels from the bottom
  // rounds back to 1 and snaps to 121.
  f.Post(WM_MOUSEMOVE, MK_LBUTTON, 8, 125);  // within half a step: stays at 1
  EXPECT_EQ(f.slider.ThumbTop(), 121);
  // Drops the value events of the drag, so that only those of the release are compared.
  f.log.clear();
  f.Post(WM_LBUTTONUP, 0, 8, 125);
  EXPECT_EQ(f.log, (std::vector<std::string>{"click", "up"}));
  EXPECT_FALSE(f.slider.Dragging());

  f.log.clear();
  // Row 10 is close to the Max end: had this press been taken, the Value would have gone to 4. The
  // same spot serves for the disabled slider below.
  f.Post(WM_RBUTTONDOWN, MK_RBUTTON, 8, 10);
  EXPECT_FALSE(f.slider.Dragging());
  f.Post(WM_RBUTTONUP, 0, 8, 10);
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.slider.Value(), 1);

  f.slider.SetSliderEnabled(false);
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 10);
  EXPECT_FALSE(f.slider.Dragging());
  EXPECT_EQ(f.slider.Value(), 1);
}

TEST(Slider, SetUnhookLetsAValueSetMidDragMoveTheThumb) {
  SliderForm f;
  // With Value 1 the thumb covers rows 121 to 136, and 129 is its centre, so the press starts a
  // drag without changing the Value.
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 129);  // on the thumb at the bottom
  ASSERT_TRUE(f.slider.Dragging());
  f.slider.SetValue(4);  // mid-drag: the value only
  EXPECT_EQ(f.slider.ThumbTop(), 121);
  // Ends the drag's hold on the thumb without a button release. The next set value places it
  // again, at 121 - 40.33 = 80.67 for Value 2.
  f.slider.SetUnhook();
  f.slider.SetValue(2);
  EXPECT_NEAR(f.slider.ThumbTop(), 121 - 121.0 / 3, 0.01);
}

TEST(Slider, DrawsTicksAndTheThumb) {
  SliderForm f;  // 2055 twips high at 15 twips a pixel: ticks at 6, 45, 91, 131
  if (controls::TwipsPerPixelY() != 15) GTEST_SKIP() << "drawn for 96 DPI";
  auto dib = testing_support::CaptureClient(f.slider.hwnd());
  ASSERT_EQ(dib.height, 137);
  // The fourth tick, at 131, is left out because the thumb covers it.
  for (int y : {6, 45, 91}) EXPECT_EQ(dib.At(1, y), 0u) << y;
  // Row 46 touches the tick at 45, so this also checks that a tick is one pixel thick.
  EXPECT_NE(dib.At(1, 46), 0u);
  EXPECT_NE(dib.At(1, 30), 0u);
  // The thumb (Value 1) covers the bottom 16 rows with its raised edge.
  EXPECT_EQ(dib.At(0, 121), testing_support::DibColour(GetSysColor(COLOR_3DLIGHT)));
  EXPECT_EQ(dib.At(1, 122), testing_support::DibColour(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(dib.At(8, 128), testing_support::DibColour(GetSysColor(COLOR_BTNFACE)));
}

TEST(Slider, StoredSettingsKeepTheirKeysAndAZeroRangeStandsAtMin) {
  // The stored Value 7 lies outside the range 3 to 3 and must come out as 3.
  controls::PropertyBag bag =
      controls::PropertyBag::FromText(L"Min = 3\nMax = 3\nValue = 7\nOrientation = 0\n");
  testing_support::TestWindow form({}, L"Korvanta slider", WS_POPUP, 200, 100, false);
  controls::ControlHost host(form.hwnd());
  ucSlider s;
  s.Create(host, L"sldZero", 0, 0, 1500, 240, &bag);
  EXPECT_EQ(s.Value(), 3);
  EXPECT_EQ(s.ThumbLeft(), 0);
  EXPECT_EQ(s.Height(), 16 * controls::TwipsPerPixelY());  // a horizontal slider is the thumb high
  const std::wstring text = s.SaveProperties().ToText();
  EXPECT_NE(text.find(L"Orientation = 0"), std::wstring::npos) << text;
  // RailStyle was not in the bag, and saving does not add it.
  EXPECT_EQ(text.find(L"RailStyle"), std::wstring::npos) << text;
}

}  // namespace
