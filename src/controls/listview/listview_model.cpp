/*
 * Makes the list view's decisions on plain numbers and strings, without calling a window. Most
 * functions are stateless: they take state bits, hit flags, key codes or formats and return bits
 * or an action for the caller to apply. Only the progress values and the image keys are stored
 * between calls.
 */
#include "controls/listview/listview_model.h"

#include <cmath>

namespace listview {

int16_t ClampProgress(int value) {
  if (value < 1) return 0;
  if (value >= 100) return 100;
  return static_cast<int16_t>(value);
}

void ProgressStore::Grow(int count) {
  // Only ever lengthens the store, so a smaller count keeps the existing values; new places start
  // at 0.
  if (count > Size()) values_.resize(static_cast<size_t>(count), 0);
}

void ProgressStore::Set(int item, int value) {
  if (item < 0) return;
  // Setting item 4 in an empty store creates five values, with items 0 to 3 at 0.
  Grow(item + 1);
  values_[static_cast<size_t>(item)] = ClampProgress(value);
}

int16_t ProgressStore::Get(int item) const {
  if (item < 0 || item >= Size()) return 0;
  return values_[static_cast<size_t>(item)];
}

BarGeometry ProgressBar(int column_width, int value, double twips_per_pixel) {
  BarGeometry bar;
  if (column_width < 16) return bar;
  bar.drawn = true;
  bar.width = column_width - 9;
  bar.height = 12;
  // The filled part is worked out in twips and brought back to whole pixels.
  const double tpp = std::lround(twips_per_pixel) > 0 ? std::lround(twips_per_pixel) : 1;
  const long twips = std::lround(ClampProgress(value) / 100.0 * bar.width * twips_per_pixel);
  // A 100-pixel column at value 50 and 15 twips per pixel has a bar of 91 pixels: 682.5 twips
  // round to 683, and the division drops the remainder to give 45. The divisor is at least 1, so
  // it cannot be zero.
  bar.fill = static_cast<int>(twips / static_cast<long>(tpp));
  // Rounding the divisor down can overshoot: at 14.4 twips per pixel a full 91-pixel bar comes to
  // 1310 / 14 = 93 before this cap.
  if (bar.fill > bar.width) bar.fill = bar.width;
  return bar;
}

int ImageKeyTable::Find(const std::wstring& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? -1 : it->second;
}

void ImageKeyTable::Add(const std::wstring& key, int index) {
  // Images added without a key stay unfindable by key, and a repeated key moves to the newer
  // index.
  if (!key.empty()) keys_[key] = index;
}

int32_t ColumnAddFormat(int column, int32_t align, int icon) {
  // Column 0 drops the requested alignment, as the platform keeps the first column left-aligned.
  int32_t format = (column == 0 ? 0 : align & kFormatAlignMask) | kFormatString | kFormatBitmapOnRight;
  if (icon >= 0) format |= kFormatImage;
  return format;
}

int32_t ColumnIconFormat(int32_t old_format, int icon, bool header_images) {
  // Rebuilt from the alignment bits alone, so an old image flag disappears when the icon is
  // negative.
  int32_t format = (old_format & kFormatAlignMask) | kFormatString | kFormatBitmapOnRight;
  if (icon >= 0 && header_images) format |= kFormatImage;
  return format;
}

int32_t ColumnAlignFormat(int column, int32_t align) {
  return column == 0 ? 0 : align & kFormatAlignMask;
}

// Bits 12 to 15 hold the state image index, 1 for unticked and 2 for ticked: 0x2000 gives true,
// 0x1000 false.
bool StateChecked(uint32_t state) { return (((state & 0xF000) >> 12) & 2) != 0; }

uint32_t CheckedState(bool checked) { return (checked ? 2u : 1u) << 12; }

ItemChange ItemChanged(uint32_t old_state, uint32_t new_state, bool first_item) {
  if (old_state != 0) {
    // Tested before selection, so a change that does both counts as a check: 0x1000 to 0x2002
    // gives kItemCheck, while 0x1000 to 0x1003 goes on to kItemSelect. An old state of 0 never
    // gets here, so a row's first state image is not taken for a tick.
    if ((old_state & 0xFFFFF000) != (new_state & 0xFFFFF000)) return ItemChange::kItemCheck;
    // A row newly selected in a list with check boxes (its state image bits
    // as they were): the row the user chose becomes the current one, so the
    // commands that act on the current row act on it. Quietly: the pages
    // answer ItemClick as they always have.
    if (!first_item && (new_state & 2) && !(old_state & 2)) return ItemChange::kItemSelect;
    return ItemChange::kNone;
  }
  if (!first_item && (new_state & 2)) return ItemChange::kItemClick;
  return ItemChange::kNone;
}

bool HitsItem(uint32_t hit_flags) {
  // Compares whole values, not single bits, so another combination of flags is no hit.
  return hit_flags == kHitIcon || hit_flags == kHitLabel || hit_flags == kHitItem;
}

bool ClickQualifies(bool multi_select, uint32_t hit_flags) {
  if (!multi_select) return HitsItem(hit_flags);
  // With multiple selection a click on empty space qualifies too; only the state icon is excluded.
  return hit_flags != kHitStateIcon;
}

bool StrictlyInside(int left, int top, int right, int bottom, int x, int y) {
  // Edge pixels count as outside: for left 0 and right 10, x passes from 1 to 8.
  return left < x && x < right - 1 && top < y && y < bottom - 1;
}

BorderBits BorderStyleBits(int32_t style) {
  constexpr uint32_t kBorderAndFrame = 0x840000;
  constexpr uint32_t kStaticEdge = 0x20000, kClientEdge = 0x200, kWindowEdge = 0x100;
  switch (style) {
    // In each case the third field holds the wanted edge and the fourth the remaining ones, so
    // together they cover all three edge bits.
    case 0:
      return {true, kBorderAndFrame, 0, kStaticEdge | kClientEdge | kWindowEdge};
    case 1:
      return {true, kBorderAndFrame, kStaticEdge, kClientEdge | kWindowEdge};
    case 2:
      return {true, kBorderAndFrame, kClientEdge, kStaticEdge | kWindowEdge};
    default:
      return {};
  }
}

namespace {
// The same mask recurs in different places, such as 0x4 for CheckBoxes and MultiSelect, so a mask
// has meaning only together with its place.
const Switch kSwitches[] = {
    {L"CheckBoxes", 0x4, SwitchPlace::kExtended},
    {L"FullRowSelect", 0x20, SwitchPlace::kExtended},
    {L"GridLines", 0x1, SwitchPlace::kExtended},
    {L"HeaderDragDrop", 0x10, SwitchPlace::kExtended},
    {L"LabelTips", 0x4000, SwitchPlace::kExtended},
    {L"OneClickActivate", 0x40, SwitchPlace::kExtended},
    {L"ScrollBarFlat", 0x100, SwitchPlace::kExtended},
    {L"SubItemImages", 0x2, SwitchPlace::kExtended},
    {L"TrackSelect", 0x8, SwitchPlace::kExtended},
    {L"UnderlineHot", 0x800, SwitchPlace::kExtended},
    {L"HeaderHide", 0x4000, SwitchPlace::kStyle},
    {L"LabelEdit", 0x200, SwitchPlace::kStyle},
    {L"HideSelection", 0x8, SwitchPlace::kStyleInverted},
    {L"MultiSelect", 0x4, SwitchPlace::kStyleInverted},
    {L"HeaderFlat", 0x2, SwitchPlace::kHeaderInverted},
};
}  // namespace

const Switch* FindSwitch(const std::wstring& name) {
  for (const Switch& s : kSwitches)
    if (name == s.name) return &s;
  // Names match exactly, including case; a match points into the static table and stays valid.
  return nullptr;
}

NavigationAction NavigationKey(uint32_t message, uint32_t key, bool ctrl) {
  // Accepts only key-down and key-up messages. From there 0x21 to 0x28 covers Page Up, Page Down,
  // End, Home and the four arrows.
  if (message != 0x100 && message != 0x101) return NavigationAction::kNotHandled;
  if (key == 9) return ctrl ? NavigationAction::kOfferToContainer : NavigationAction::kNotHandled;
  if (key >= 0x21 && key <= 0x28) return NavigationAction::kSendToList;
  return NavigationAction::kNotHandled;
}

KeyCommand KeyDownCommand(uint32_t key, int shift) {
  // The shift mask must be exactly 2, so a further modifier cancels the command; the menu key 0x5D
  // ignores the mask.
  if (key == 0x43 && shift == 2) return KeyCommand::kCopy;
  if (key == 0x46 && shift == 2) return KeyCommand::kSearch;
  if (key == 0x5D) return KeyCommand::kPopupMenu;
  return KeyCommand::kNone;
}

}  // namespace listview
