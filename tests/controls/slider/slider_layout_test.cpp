// The slider's thumb, value, rail and tick maths, natively.
#include <gtest/gtest.h>

#include "controls/slider/slider_layout.h"

namespace sl = controls::slider_layout;

namespace {

sl::Geometry Chooser() {  // the scan-level chooser: vertical, 16 x 137 pixels, 1 to 4
  sl::Geometry g;
  g.orientation = sl::kVertical;
  g.surface_width = 16;
  g.surface_height = 137;
  g.min = 1;
  g.max = 4;
  return g;
}

TEST(SliderLayout, ADraggedThumbGivesTheNearestValueAndSnapsToIt) {
  const sl::Geometry g = Chooser();
  // The thumb takes 16 of the 137 pixels, so its leading edge can move over 137 - 16 = 121.
  EXPECT_EQ(g.Travel(), 121);
  EXPECT_EQ(g.ValueAt(60), 3);  // round((121 - 60) / 121 * 3 + 1) = round(2.51)
  // Value 3 lies two of the three steps up from the bottom, and that is no whole pixel, hence the
  // tolerance.
  EXPECT_NEAR(g.ThumbPosition(3), 121 - 121.0 * 2 / 3, 1e-9);
  EXPECT_NEAR(g.ThumbPosition(3), 40.33, 0.01);
  EXPECT_EQ(g.ThumbPosition(1), 121);  // Min at the bottom
  EXPECT_EQ(g.ThumbPosition(4), 0);
  EXPECT_EQ(g.ValueAt(0), 4);
  EXPECT_EQ(g.ValueAt(121), 1);
  EXPECT_EQ(g.Clamp(-5), 0);
  EXPECT_EQ(g.Clamp(500), 121);
}

TEST(SliderLayout, HalfwayRoundsToEven) {
  sl::Geometry g;
  g.orientation = sl::kHorizontal;
  g.surface_width = 116;  // travel 100
  g.min = 0;
  g.max = 2;
  // Each value spans 50 pixels, so 25 lands exactly on a half. Rounding half up would give 1 here,
  // while 75 gives 2 under either rule.
  EXPECT_EQ(g.ValueAt(25), 0);  // 0.5 -> 0
  EXPECT_EQ(g.ValueAt(75), 2);  // 1.5 -> 2
  EXPECT_EQ(g.ValueAt(50), 1);
  EXPECT_EQ(g.ThumbPosition(2), 100);  // Max at the right
}

TEST(SliderLayout, NoRangeOrNoTravelKeepsTheThumbAtTheStartAndTheValueAtMin) {
  sl::Geometry g = Chooser();
  // An empty range would divide by zero. The vertical start is the bottom, so the thumb stands at
  // 121, not 0.
  g.min = g.max = 3;
  EXPECT_EQ(g.ValueAt(10), 3);
  EXPECT_EQ(g.ThumbPosition(3), 121);
  sl::Geometry flat = Chooser();
  flat.surface_height = 16;  // no travel
  EXPECT_EQ(flat.Travel(), 0);
  EXPECT_EQ(flat.ValueAt(0), 1);
  EXPECT_EQ(flat.ThumbPosition(4), 0);
  EXPECT_EQ(flat.Clamp(9), 0);
}

TEST(SliderLayout, RailRunsFromBeforeTheThumbCentreToPastIt) {
  const sl::Geometry g = Chooser();
  // The thumb centre runs from 8 to 121 + 8 = 129; the rail reaches two pixels past both ends.
  EXPECT_EQ(g.Rail(), (sl::Rect{6, 6, 10, 131}));
  sl::Geometry h;
  h.orientation = sl::kHorizontal;
  h.surface_width = 200;
  EXPECT_EQ(h.Rail(), (sl::Rect{6, 6, 194, 10}));
}

TEST(SliderLayout, TicksOfTheChooserAndEdgeCases) {
  // 2055 / 15 = 137 pixels in three steps of 45.67 give 45 and 91; the end ticks sit on the rail
  // ends, 6 and 131.
  EXPECT_EQ(sl::TickPositions(1, 4, 2055, 15), (std::vector<int>{6, 45, 91, 131}));
  EXPECT_EQ(sl::TickPositions(0, 10, 1500, 15).size(), 11u);
  EXPECT_EQ(sl::TickPositions(2, 2, 1500, 15), std::vector<int>{0});  // no range: no division
  EXPECT_TRUE(sl::TickPositions(3, 2, 1500, 15).empty());
  EXPECT_TRUE(sl::TickPositions(1, 4, 1500, 0).empty());
}

}  // namespace
