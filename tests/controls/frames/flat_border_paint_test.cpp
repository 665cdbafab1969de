// What the flat border paints for each kind and state, as data.
#include "controls/frames/flat_border_paint.h"

#include <gtest/gtest.h>

namespace {

using namespace controls;

// Checks the flat border's decisions as plain data, without a window. FlatState turns a control's
// flags into a state: 0 at rest, 1 hot, 2 pressed or dropped down, 3 disabled. PlanFlatBorder
// turns kind, state and box into an ordered list of rings and lines, and Draw3DRectSegments splits
// one ring into its sides, the first colour on the left and top, the second on the right and
// bottom. The tests compare steps by index, so reordering a plan breaks them even if the picture
// stays the same.
TEST(FlatBorderPaint, StatesFollowTheFlagsPerKind) {
  // The disabled set has all four flags on, so its rows also show that disabled outranks pointer,
  // press and focus.
  const FlatFlags none{}, over{true, false, false, false}, down{false, true, false, false},
      focused{false, false, true, false}, disabled{true, true, true, true};
  // One flag can mean different things per kind: down gives a button 2 but an edit 0, and focus
  // gives an edit 1 but a button 0. A scroll bar with every flag set still gets 1, not 3.
  const struct {
    int32_t kind;
    FlatFlags flags;
    bool dropped;
    int32_t state;
  } cases[] = {
      {kFlatEdit, none, false, 0},     {kFlatEdit, over, false, 1},
      {kFlatEdit, focused, false, 1},  {kFlatEdit, down, false, 0},
      {kFlatEdit, disabled, false, 3}, {kFlatCombo, none, true, 2},
      {kFlatCombo, focused, false, 1}, {kFlatCombo, disabled, true, 3},
      {kFlatButton, over, false, 1},   {kFlatButton, down, false, 2},
      {kFlatButton, focused, false, 0}, {kFlatButton, disabled, false, 3},
      {kFlatHScroll, focused, false, 1}, {kFlatHScroll, disabled, false, 1},
      {kFlatHScroll, down, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FlatState(c.kind, c.flags, c.dropped), c.state) << c.kind;
}

TEST(FlatBorderPaint, Draw3DRectGoesUpTheLeftAndAlongTheTopInTheFirstColour) {
  // The box's right and bottom are exclusive, so 50 and 40 put the last column at 49 and the last
  // row at 39.
  const auto s = Draw3DRectSegments({10, 20, 50, 40}, kRoleShadow, kRoleHighlight);
  const std::vector<FlatSegment> expected{{10, 39, 10, 20, kRoleShadow},
                                          {10, 20, 49, 20, kRoleShadow},
                                          {49, 20, 49, 39, kRoleHighlight},
                                          {49, 39, 10, 39, kRoleHighlight}};
  EXPECT_EQ(s, expected);
  // A box without width draws only its first colour.
  EXPECT_EQ(Draw3DRectSegments({5, 0, 5, 9}, kRoleFace, kRoleShadow).size(), 2u);
}

TEST(FlatBorderPaint, AnEditFieldsRingSitsInTheRingItGaveUp) {
  const FlatBox place{100, 50, 300, 74};
  // Each side gives up two pixels. The plan receives the shrunk box and must grow it back by two
  // to draw on the original place.
  const FlatBox shrunk = ShrinkForFlatEdit(place);
  EXPECT_EQ(shrunk, (FlatBox{102, 52, 298, 72}));
  using V = std::vector<FlatStep>;
  EXPECT_EQ(PlanFlatBorder(kFlatEdit, 0, shrunk, 0, 0),
            (V{{FlatStep::kRing, place, kRoleFace, kRoleFace}}));
  EXPECT_EQ(PlanFlatBorder(kFlatEdit, 1, shrunk, 0, 0),
            (V{{FlatStep::kRing, place, kRoleShadow, kRoleHighlight}}));
  // Disabled grows the box by one pixel only, to {101, 51, 299, 73}.
  EXPECT_EQ(PlanFlatBorder(kFlatEdit, 3, shrunk, 0, 0),
            (V{{FlatStep::kRing, Inflate(shrunk, 1), kRoleHighlight, kRoleHighlight}}));
  EXPECT_TRUE(PlanFlatBorder(kFlatEdit, 2, shrunk, 0, 0).empty());
}

TEST(FlatBorderPaint, AButtonsOuterRingRaisesOrSinksAndTheInnerRingsStayFlat) {
  const FlatBox rc{0, 0, 80, 24};
  for (int32_t state : {0, 1, 2, 3}) {
    const auto steps = PlanFlatBorder(kFlatButton, state, rc, 0, 0);
    ASSERT_EQ(steps.size(), 3u);
    // Highlight first looks raised (state 1), shadow first looks sunken (state 2); states 0 and 3
    // use the face colour on all sides.
    const FlatColourRole first = state == 1 ? kRoleHighlight : state == 2 ? kRoleShadow : kRoleFace;
    const FlatColourRole second = state == 1 ? kRoleShadow : state == 2 ? kRoleHighlight : kRoleFace;
    EXPECT_EQ(steps[0], (FlatStep{FlatStep::kRing, rc, first, second})) << state;
    EXPECT_EQ(steps[1], (FlatStep{FlatStep::kRing, Inflate(rc, -1), kRoleFace, kRoleFace}));
    EXPECT_EQ(steps[2], (FlatStep{FlatStep::kRing, Inflate(rc, -2), kRoleFace, kRoleFace}));
  }
}

TEST(FlatBorderPaint, AComboDrawsItsButtonPerState) {
  const FlatBox rc{0, 0, 120, 22};
  const int thumb = 16;
  // Two pixels in from the right edge and 16 wide: {102, 2, 118, 20}, which makes inner {103, 3,
  // 117, 19}.
  const FlatBox button{120 - 2 - thumb, 2, 118, 20};
  const FlatBox inner = Inflate(button, -1);
  const auto rest = PlanFlatBorder(kFlatCombo, 0, rc, thumb, 0);
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest[0], (FlatStep{FlatStep::kRing, rc, kRoleFace, kRoleFace}));
  EXPECT_EQ(rest[2], (FlatStep{FlatStep::kRing, button, kRoleFace, kRoleFace}));
  EXPECT_EQ(rest[3], (FlatStep{FlatStep::kRing, inner, kRoleFace, kRoleFace}));
  // One pixel taller at both ends, {103, 2, 117, 20}; the line after it fills the column to its
  // left, x = 102.
  const FlatBox tall{inner.left, inner.top - 1, inner.right, inner.bottom + 1};
  EXPECT_EQ(rest[4], (FlatStep{FlatStep::kRing, tall, kRoleHighlight, kRoleHighlight}));
  EXPECT_EQ(rest[5], (FlatStep{FlatStep::kLine, {tall.left - 1, tall.top, tall.left - 1, tall.bottom},
                               kRoleWindow, kRoleWindow}));

  const auto hot = PlanFlatBorder(kFlatCombo, 1, rc, thumb, 0);
  // Hot has one step fewer than rest: the last ring widens to the right, {103, 2, 118, 20}, and no
  // line follows.
  ASSERT_EQ(hot.size(), 5u);
  EXPECT_EQ(hot[0].first, kRoleShadow);
  EXPECT_EQ(hot[4], (FlatStep{FlatStep::kRing, {inner.left, inner.top - 1, inner.right + 1, inner.bottom + 1},
                              kRoleHighlight, kRoleShadow}));
  const auto dropped = PlanFlatBorder(kFlatCombo, 2, rc, thumb, 0);
  ASSERT_EQ(dropped.size(), 5u);
  EXPECT_EQ(dropped[4], (FlatStep{FlatStep::kRing, {inner.left, inner.top - 1, inner.right + 1, inner.bottom + 1},
                                  kRoleShadow, kRoleHighlight}));
  // Disabled stops after the button's two rings, and its second ring turns from face to highlight.
  const auto off = PlanFlatBorder(kFlatCombo, 3, rc, thumb, 0);
  ASSERT_EQ(off.size(), 4u);
  EXPECT_EQ(off[1], (FlatStep{FlatStep::kRing, Inflate(rc, -1), kRoleHighlight, kRoleHighlight}));
}

TEST(FlatBorderPaint, AScrollBarsArrowBoxesRaiseWhenHot) {
  const FlatBox rc{0, 0, 200, 17};
  const int arrow = 17;
  const auto rest = PlanFlatBorder(kFlatHScroll, 0, rc, 0, arrow);
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest[1], (FlatStep{FlatStep::kRing, Inflate(rc, -1), kRoleHighlight, kRoleHighlight}));
  EXPECT_EQ(rest[2].box, (FlatBox{2, 2, arrow, 15}));
  // With arrow 17 this is {183, 2, 198, 15}, as wide as the left box: 15 pixels.
  EXPECT_EQ(rest[4].box, (FlatBox{198 - arrow + 2, 2, 198, 15}));
  EXPECT_EQ(rest[5].first, kRoleFace);
  const auto hot = PlanFlatBorder(kFlatHScroll, 1, rc, 0, arrow);
  ASSERT_EQ(hot.size(), 6u);
  EXPECT_EQ(hot[0], (FlatStep{FlatStep::kRing, rc, kRoleShadow, kRoleHighlight}));
  // Hot boxes reach one pixel further out: {183, 1, 199, 16}. The raised ring inside is then {184,
  // 2, 198, 15}.
  EXPECT_EQ(hot[4].box, (FlatBox{199 - arrow + 1, 1, 199, 16}));
  EXPECT_EQ(hot[5], (FlatStep{FlatStep::kRing, Inflate(hot[4].box, -1), kRoleHighlight, kRoleShadow}));
}

}  // namespace
