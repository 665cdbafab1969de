// The rich edit box's window-free decisions.
#include "controls/edit/rich_edit_rules.h"

#include <gtest/gtest.h>

namespace {

using controls::WindowStyles;

// Border value 1 gives the plain window border, 0 gives no edge, and 2 and -1 both end with the
// client edge.
TEST(RichEditRules, BorderStyleClearsBothEdgesThenAddsOne) {
  // Starts with both edges on, so a case that forgets to clear one fails. The extra bit 0x20000
  // belongs to neither edge and has to come through every case untouched.
  const WindowStyles both{controls::kRichEditStyle | controls::kStyleBorder,
                          controls::kExClientEdge | 0x20000};
  const struct {
    int32_t value;
    WindowStyles expected;
  } cases[] = {
      {0, {controls::kRichEditStyle, 0x20000}},
      {1, {controls::kRichEditStyle | controls::kStyleBorder, 0x20000}},
      {2, {controls::kRichEditStyle, 0x20000 | controls::kExClientEdge}},
      {-1, {controls::kRichEditStyle, 0x20000 | controls::kExClientEdge}},
  };
  for (const auto& c : cases) EXPECT_EQ(controls::BorderStyleBits(c.value, both), c.expected) << c.value;
}

// The first argument is the mode the box is in, the second the mode asked for. Equal modes and the
// unknown mode 7 send nothing.
TEST(RichEditRules, ViewModeSendsOnlyForAChangedKnownMode) {
  EXPECT_FALSE(controls::ViewModeTarget(0, 0).send);  // a new box is in mode 0 already
  EXPECT_FALSE(controls::ViewModeTarget(1, 1).send);
  EXPECT_FALSE(controls::ViewModeTarget(0, 7).send);
  const auto wrap_none = controls::ViewModeTarget(1, 0);
  EXPECT_TRUE(wrap_none.send);
  EXPECT_FALSE(wrap_none.printer);
  // The width runs opposite to the mode number: mode 0 asks for width 1, which turns wrapping off,
  // and mode 1 asks for width 0, which wraps at the window's edge.
  EXPECT_EQ(wrap_none.line_width, 1);
  const auto wrap_window = controls::ViewModeTarget(0, 1);
  EXPECT_TRUE(wrap_window.send);
  EXPECT_EQ(wrap_window.line_width, 0);
  EXPECT_TRUE(controls::ViewModeTarget(1, 2).printer);
}

TEST(RichEditRules, GreenMatchesKeepTheirColourAndSystemWindowColourStays) {
  EXPECT_FALSE(controls::HiliteRecolours(0x8000));
  EXPECT_TRUE(controls::HiliteRecolours(0));
  EXPECT_TRUE(controls::HiliteRecolours(0x800000));
  // A high bit marks a system colour index in the low byte: 5 is the window colour, 15 the button
  // face. Only index 5 is left to the system.
  EXPECT_TRUE(controls::BackColourUsesSystem(0x80000005));
  EXPECT_FALSE(controls::BackColourUsesSystem(0x8000000F));
  EXPECT_FALSE(controls::BackColourUsesSystem(0x00FFFFFF));
}

TEST(RichEditRules, ALoadedFileIsCodePage936TextWithAFinalCarriageReturn) {
  // "病毒" in code page 936, then a line end.
  EXPECT_EQ(controls::LoadedFileText("\xB2\xA1\xB6\xBE\r\n"), L"病毒\r\n\r");
  // The return is added whatever the text ends with, so even an empty file yields one character.
  EXPECT_EQ(controls::LoadedFileText(""), L"\r");
}

}  // namespace
