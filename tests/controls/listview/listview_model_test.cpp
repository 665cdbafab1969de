// The list view's window-free rules: progress values and bars, the image key
// table, column formats, check states and the notification and key rules.
#include "controls/listview/listview_model.h"

#include <gtest/gtest.h>

namespace {
using namespace listview;

// Values outside 0 to 100 are pulled to the nearer end, both by ClampProgress and by the store's
// Set.
TEST(ListViewModel, ProgressIsClampedAndTheStoreGrowsKeepingValues) {
  struct {
    int in;
    int16_t out;
  } cases[] = {{150, 100}, {100, 100}, {99, 99}, {50, 50}, {1, 1}, {0, 0}, {-5, 0}};
  for (auto c : cases) EXPECT_EQ(ClampProgress(c.in), c.out) << c.in;

  ProgressStore store;
  EXPECT_EQ(store.Size(), 1);
  // Setting index 3 in a store of size 1 grows it to 4, just enough to hold the index; the 150 is
  // kept as 100.
  store.Set(3, 150);
  store.Set(1, -5);
  EXPECT_EQ(store.Size(), 4);
  EXPECT_EQ(store.Get(3), 100);
  EXPECT_EQ(store.Get(1), 0);
  store.Grow(10);
  EXPECT_EQ(store.Get(3), 100);
  // Entries that come from growing read as 0.
  EXPECT_EQ(store.Get(9), 0);
  store.Grow(2);  // never shrinks
  EXPECT_EQ(store.Size(), 10);
  // Reading never fails: a negative index or one past the end gives 0.
  EXPECT_EQ(store.Get(-1), 0);
  EXPECT_EQ(store.Get(50), 0);
}

// The bar is 9 pixels narrower than the column: 109 gives 100 and 16 gives 7. The fill is the
// clamped percentage of the bar, so 33 in a bar of 100 fills 33 pixels and 150 fills all 100. The
// results are in whole pixels for both tpp values, 15 and 12.
TEST(ListViewModel, BarsNeedSixteenPixelsAndFillInWholePixels) {
  struct {
    int width, value;
    double tpp;
    bool drawn;
    int bar, fill;
  } cases[] = {
      {15, 50, 15, false, 0, 0},  {16, 100, 15, true, 7, 7},   {109, 50, 15, true, 100, 50},
      {109, 0, 15, true, 100, 0}, {109, 150, 12, true, 100, 100}, {109, 33, 12, true, 100, 33},
  };
  for (auto c : cases) {
    BarGeometry g = ProgressBar(c.width, c.value, c.tpp);
    EXPECT_EQ(g.drawn, c.drawn) << c.width;
    // For a column too narrow for a bar only the drawn flag is checked.
    if (!c.drawn) continue;
    EXPECT_EQ(g.height, 12);
    EXPECT_EQ(g.width, c.bar);
    EXPECT_EQ(g.fill, c.fill) << c.width << " " << c.value;
  }
}

// Keys are compared with case, so "folder" does not find "Folder". The empty key is dropped on
// Add, which is why Find answers -1 for it although it was given index 1.
TEST(ListViewModel, KeyTableAnswersMinusOneForUnknownKeysAndIgnoresEmptyOnes) {
  ImageKeyTable keys;
  keys.Add(L"file", 0);
  keys.Add(L"", 1);
  keys.Add(L"Folder", 2);
  EXPECT_EQ(keys.Find(L"file"), 0);
  EXPECT_EQ(keys.Find(L"Folder"), 2);
  EXPECT_EQ(keys.Find(L"folder"), -1);
  EXPECT_EQ(keys.Find(L""), -1);
  keys.Clear();
  EXPECT_EQ(keys.Find(L"file"), -1);
}

TEST(ListViewModel, ColumnFormats) {
  // Column 0 is always left-aligned; the image flag only with an icon.
  EXPECT_EQ(ColumnAddFormat(0, 1, -1), kFormatString | kFormatBitmapOnRight);
  // Icon index 0 is a real icon and sets the image flag; only -1 in the call above means no icon.
  EXPECT_EQ(ColumnAddFormat(2, 2, 0), 2 | kFormatString | kFormatBitmapOnRight | kFormatImage);
  EXPECT_EQ(ColumnAlignFormat(0, 1), 0);
  EXPECT_EQ(ColumnAlignFormat(1, 1), 1);
  // Removing the icon keeps the alignment; an icon needs a header image list.
  const int32_t with_icon = 1 | kFormatString | kFormatImage;
  EXPECT_EQ(ColumnIconFormat(with_icon, -1, true), 1 | kFormatString | kFormatBitmapOnRight);
  // Without a header image list the icon 3 is left out and the format is the same as for no icon.
  EXPECT_EQ(ColumnIconFormat(2, 3, false), 2 | kFormatString | kFormatBitmapOnRight);
  EXPECT_EQ(ColumnIconFormat(2, 3, true), 2 | kFormatString | kFormatBitmapOnRight | kFormatImage);
}

// The answer follows the 0x2000 bit: 0x3000 has it and counts as checked, 0x4000 lacks it and does
// not. CheckedState writes only the two plain values, 0x2000 and 0x1000.
TEST(ListViewModel, CheckStatesAndItemChanges) {
  EXPECT_FALSE(StateChecked(0x1000));
  EXPECT_TRUE(StateChecked(0x2000));
  EXPECT_TRUE(StateChecked(0x3000));
  EXPECT_FALSE(StateChecked(0x4000));
  EXPECT_EQ(CheckedState(true), 0x2000u);
  EXPECT_EQ(CheckedState(false), 0x1000u);

  // The low bits are 1 for focus and 2 for selection; 0x1000 and 0x2000 are the unticked and
  // ticked states. A changed tick is reported as a check even on a selected row. A newly set
  // selection bit is a click when there is no check state and a select when there is one, and the
  // first flag silences it. Losing the selection reports nothing.
  struct {
    uint32_t old_state, new_state;
    bool first;
    ItemChange change;
  } cases[] = {
      {0, 2, false, ItemChange::kItemClick},          // a new selection
      {0, 2, true, ItemChange::kNone},                // the first item's own focus/selection
      {0, 1, false, ItemChange::kNone},               // focus alone
      {0x1000, 0x2000, false, ItemChange::kItemCheck},  // ticked
      {0x1000, 0x1003, false, ItemChange::kItemSelect},  // selected in a check-box list
      {0x2001, 0x2003, false, ItemChange::kItemSelect},  // a ticked row selected
      {0x1003, 0x1003, false, ItemChange::kNone},     // already selected
      {0x1000, 0x1003, true, ItemChange::kNone},      // the first item's own selection
      {0x1002, 0x2002, false, ItemChange::kItemCheck},  // ticked while selected
      {2, 0, false, ItemChange::kNone},
  };
  for (auto c : cases)
    EXPECT_EQ(c.change, ItemChanged(c.old_state, c.new_state, c.first))
        << std::hex << c.old_state << " " << c.new_state;
}

// A hit on the check box never qualifies, with or without multi, since it ticks the row instead.
// Empty space qualifies only with multi.
TEST(ListViewModel, ClickQualifyingRule) {
  struct {
    bool multi;
    uint32_t flags;
    bool qualifies;
  } cases[] = {{false, kHitIcon, true},      {false, kHitLabel, true},  {false, kHitItem, true},
               {false, kHitNowhere, false},  {false, kHitStateIcon, false},
               {true, kHitNowhere, true},    {true, kHitLabel, true},   {true, kHitStateIcon, false}};
  for (auto c : cases) EXPECT_EQ(ClickQualifies(c.multi, c.flags), c.qualifies) << c.flags;
}

// The last pixel is shut out as well as the first: with 17 as the vertical limit, y 16 already
// fails. A point on a line between two cells therefore belongs to neither.
TEST(ListViewModel, CellsTakeOnlyPointsStrictlyInside) {
  EXPECT_TRUE(StrictlyInside(0, 0, 100, 17, 50, 8));
  EXPECT_FALSE(StrictlyInside(0, 0, 100, 17, 50, 0));   // the row boundary
  EXPECT_FALSE(StrictlyInside(0, 0, 100, 17, 50, 16));
  EXPECT_FALSE(StrictlyInside(0, 0, 100, 17, 0, 8));    // the column boundary
  EXPECT_FALSE(StrictlyInside(0, 0, 100, 17, 120, 8));  // right of the column
}

// For each style the added and removed bits together make 0x20300, for example 0x200 and 0x20100
// for style 2. Changing from one border to another thus leaves no bit of the old one behind.
TEST(ListViewModel, BorderStyles) {
  EXPECT_EQ(BorderStyleBits(0).ex_add, 0u);
  EXPECT_EQ(BorderStyleBits(0).ex_remove, 0x20300u);
  EXPECT_EQ(BorderStyleBits(1).ex_add, 0x20000u);
  EXPECT_EQ(BorderStyleBits(1).ex_remove, 0x300u);
  EXPECT_EQ(BorderStyleBits(2).ex_add, 0x200u);
  EXPECT_EQ(BorderStyleBits(2).ex_remove, 0x20100u);
  for (int s : {0, 1, 2}) EXPECT_EQ(BorderStyleBits(s).style_remove, 0x840000u);
  EXPECT_FALSE(BorderStyleBits(3).valid);
}

TEST(ListViewModel, SwitchTable) {
  // Must be an ASSERT, because the next line dereferences the result; an unknown name gives null.
  ASSERT_NE(FindSwitch(L"CheckBoxes"), nullptr);
  EXPECT_EQ(FindSwitch(L"CheckBoxes")->bit, 0x4u);
  // Inverted because the list view's own style bit means single selection, so turning MultiSelect
  // on has to clear it.
  EXPECT_EQ(FindSwitch(L"MultiSelect")->place, SwitchPlace::kStyleInverted);
  EXPECT_EQ(FindSwitch(L"HeaderFlat")->place, SwitchPlace::kHeaderInverted);
  EXPECT_EQ(FindSwitch(L"LabelEdit")->bit, 0x200u);
  EXPECT_EQ(FindSwitch(L"Nothing"), nullptr);
}

// The first argument is the window message: 0x100 key down, 0x101 key up, 0x102 character. Code
// 0x25 is the left arrow in the first two but the character "%" in the third, so there it is not
// handled. Tab is offered to the container only when the last argument is true, while arrows go to
// the list either way.
TEST(ListViewModel, NavigationAndShortcutKeys) {
  EXPECT_EQ(NavigationKey(0x100, 0x25, false), NavigationAction::kSendToList);
  EXPECT_EQ(NavigationKey(0x101, 0x21, false), NavigationAction::kSendToList);
  EXPECT_EQ(NavigationKey(0x100, 0x28, true), NavigationAction::kSendToList);
  EXPECT_EQ(NavigationKey(0x102, 0x25, false), NavigationAction::kNotHandled);
  EXPECT_EQ(NavigationKey(0x100, 9, false), NavigationAction::kNotHandled);
  EXPECT_EQ(NavigationKey(0x100, 9, true), NavigationAction::kOfferToContainer);
  EXPECT_EQ(NavigationKey(0x100, 0x0D, false), NavigationAction::kNotHandled);

  // The second argument is a mask of held keys with 2 for Ctrl, and it must match exactly for copy
  // and search: 3 adds Shift and gives no command. The application key opens the popup even with
  // other keys held, here mask 5.
  EXPECT_EQ(KeyDownCommand(0x43, 2), KeyCommand::kCopy);
  EXPECT_EQ(KeyDownCommand(0x43, 3), KeyCommand::kNone);  // Ctrl+Shift+C
  EXPECT_EQ(KeyDownCommand(0x46, 2), KeyCommand::kSearch);
  EXPECT_EQ(KeyDownCommand(0x5D, 5), KeyCommand::kPopupMenu);
  EXPECT_EQ(KeyDownCommand(0x41, 2), KeyCommand::kNone);
}

}  // namespace
