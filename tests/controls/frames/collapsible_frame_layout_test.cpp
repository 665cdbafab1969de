// The collapsible frame's gradients, line tables and header clicks, natively.
#include <gtest/gtest.h>

#include "controls/frames/collapsible_frame_layout.h"

namespace fl = controls::frame_layout;

namespace {

TEST(CollapsibleFrameLayout, GradientFirstAndLastRowsAreExactlyTheTwoColours) {
  struct Case {
    uint32_t top, bottom;
    int rows;
  } cases[] = {{0xF8E9DE, 0xC06E40, 20}, {0xFFFFFF, 0xEBC2A5, 2}, {0x000000, 0xFFFFFF, 257},
               {0x123456, 0x123456, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(fl::GradientRowColour(c.top, c.bottom, 0, c.rows), c.top);
    EXPECT_EQ(fl::GradientRowColour(c.top, c.bottom, c.rows - 1, c.rows), c.bottom);
  }
  // Each channel on its own, rounded half to even (the middle of three rows).
  EXPECT_EQ(fl::GradientRowColour(0x000000, 0x010101, 1, 3), 0x000000u);  // 0.5 -> 0
  EXPECT_EQ(fl::GradientRowColour(0x000000, 0x030303, 1, 3), 0x020202u);  // 1.5 -> 2
  EXPECT_EQ(fl::GradientRowColour(0x0000FF, 0xFF0000, 1, 3), 0x800080u);  // 127.5 -> 128
}

TEST(CollapsibleFrameLayout, OneRowUsesTheTopColourAndThePictureIsTopDownBGR) {
  EXPECT_EQ(fl::GradientRowColour(0x112233, 0x445566, 0, 1), 0x112233u);
  const auto one = fl::GradientPixels(3, 1, 0x112233, 0x445566);
  EXPECT_EQ(one, (std::vector<uint32_t>(3, 0x332211)));
  const auto pic = fl::GradientPixels(2, 4, 0x0000FF, 0xFF0000);  // red to blue
  ASSERT_EQ(pic.size(), 8u);
  EXPECT_EQ(pic[0], 0xFF0000u);  // first row red (0x00RRGGBB)
  EXPECT_EQ(pic[7], 0x0000FFu);  // last row blue
  EXPECT_TRUE(fl::GradientPixels(0, 4, 0, 0).empty());
}

TEST(CollapsibleFrameLayout, PinAndChevronsSitFromTheRightEdge) {
  const auto pin = fl::PinLines(3000, true, true);
  ASSERT_EQ(pin.size(), 6u);
  EXPECT_EQ(pin[0], (fl::Line{3000 - 180 - 210, 75, 3000 - 180 - 150, 75}));
  EXPECT_EQ(fl::PinLines(3000, false, false)[0], (fl::Line{2745, 135, 2790, 135}));
  const auto up = fl::ChevronLines(3000, true), down = fl::ChevronLines(3000, false);
  ASSERT_EQ(up.size(), 12u);
  EXPECT_EQ(up[0], (fl::Line{2805, 75, 2820, 75}));   // the tip at the top
  EXPECT_EQ(down[11], (fl::Line{2805, 180, 2820, 180}));  // the tip at the bottom of the second
  EXPECT_EQ(up[6].y1, 135);
}

TEST(CollapsibleFrameLayout, HeaderClickTogglesTheHeightUnlessPinned) {
  fl::FrameState s;
  s.button = true;
  s.Resized(2400);
  s.Resized(fl::kCollapsedHeight);  // a resize to exactly 315 keeps the height
  EXPECT_EQ(s.expanded_height, 2400);
  EXPECT_TRUE(s.MouseOver(100, 3000));  // far from the pin zone: over the button
  EXPECT_TRUE(s.over_button);
  auto c = s.HeaderClick(2400);
  EXPECT_TRUE(c.resize && c.button_clicked);
  EXPECT_EQ(c.new_height, 315);
  EXPECT_FALSE(s.expanded);
  c = s.HeaderClick(315);
  EXPECT_EQ(c.new_height, 2400);
  EXPECT_TRUE(s.expanded);
  s.pinned = true;
  c = s.HeaderClick(2400);
  EXPECT_FALSE(c.resize || c.button_clicked);
  EXPECT_TRUE(c.repaint);
}

TEST(CollapsibleFrameLayout, WithoutButtonTheWholeHeaderIsThePin) {
  fl::FrameState s;
  s.button_pin = true;
  s.MouseOver(100, 3000);
  EXPECT_TRUE(s.over_pin);
  EXPECT_FALSE(s.HeaderClick(2400).resize);
  EXPECT_TRUE(s.pinned);
  s.HeaderClick(2400);
  EXPECT_FALSE(s.pinned);
  fl::FrameState b;
  b.button = b.button_pin = true;
  b.MouseOver(3000 - 400, 3000);  // the pin zone beside the chevrons
  EXPECT_TRUE(b.over_pin);
  EXPECT_FALSE(b.over_button);
}

}  // namespace
