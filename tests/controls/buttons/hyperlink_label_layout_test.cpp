// The hyperlink label's width rule and link-state look, natively.
#include <gtest/gtest.h>

#include "controls/buttons/hyperlink_label_layout.h"

namespace hl = controls::hyperlink_layout;

namespace {

// Checks two rules on plain numbers, with no window made: a caption's width is its code page 936
// byte count times the given letter width plus 2, and a link's look follows from its action,
// hover, press and base look.
TEST(HyperlinkLabelLayout, CaptionWidthCountsCodePage936Bytes) {
  EXPECT_EQ(hl::CaptionWidth(105, L"产品推荐"), 8 * 107);
  EXPECT_EQ(hl::CaptionWidth(105, L"About"), 5 * 107);
  // Two Chinese characters give 4 bytes, the space 1 and the letters 8, so 13 * 107 = 1391.
  EXPECT_EQ(hl::CaptionWidth(105, L"关于 Korvanta"), (4 + 1 + 8) * 107);
  EXPECT_EQ(hl::CaptionWidth(105, L""), 0);
}

TEST(HyperlinkLabelLayout, ColoursAndActions) {
  const hl::Look plain{};
  // Red needs hover and press together; either one alone stays blue.
  EXPECT_EQ(hl::LinkLook(0, true, true, plain).colour, hl::kLinkRed);
  EXPECT_EQ(hl::LinkLook(0, true, false, plain).colour, hl::kLinkBlue);
  EXPECT_EQ(hl::LinkLook(0, false, true, plain).colour, hl::kLinkBlue);
  EXPECT_TRUE(hl::LinkLook(1, false, false, plain).underline);
  EXPECT_FALSE(hl::LinkLook(1, true, false, plain).underline);
  EXPECT_TRUE(hl::LinkLook(2, true, false, plain).bold);
  EXPECT_FALSE(hl::LinkLook(2, false, false, plain).bold);
  const hl::Look underlined{true, false, 0};
  EXPECT_TRUE(hl::LinkLook(0, true, false, underlined).underline);  // Action 0 leaves the font
}

}  // namespace
