// The list view control's rules that need no window: the progress store and
// bar geometry, the small image list's key table, column formats, state-image
// checks, the notification rules and the navigation keys. Portable, so the
// rules are tested natively; listview_win.cpp applies them to the window.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace listview {

// Progress of one item, 0 to 100: below 1 gives 0, 100 and above give 100.
int16_t ClampProgress(int value);

// One value per item, indexed from 0; starts with one entry (item 0).
class ProgressStore {
 public:
  // Grows to cover count items, keeping the values.
  void Grow(int count);
  void Set(int item, int value);  // clamped; grows to cover the item
  int16_t Get(int item) const;    // 0 for an item not covered
  int Size() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<int16_t> values_ = std::vector<int16_t>(1, 0);
};

// A bar of a progress column: nothing below 16 pixels of column width.
struct BarGeometry {
  bool drawn = false;
  int width = 0;   // pixels (column width - 9)
  int height = 0;  // 12 pixels
  int fill = 0;    // filled pixels from the left
};
BarGeometry ProgressBar(int column_width, int value, double twips_per_pixel);

// Text key to image index of the small image list.
class ImageKeyTable {
 public:
  int Find(const std::wstring& key) const;  // -1 when no image has the key
  void Add(const std::wstring& key, int index);
  void Clear() { keys_.clear(); }

 private:
  std::map<std::wstring, int> keys_;
};

// Header item formats (alignment 0 left, 1 right, 2 centre).
constexpr int32_t kFormatAlignMask = 0x3;
constexpr int32_t kFormatImage = 0x800;
constexpr int32_t kFormatBitmapOnRight = 0x1000;
constexpr int32_t kFormatString = 0x4000;
// The format of a new column; column 0 is always left-aligned.
int32_t ColumnAddFormat(int column, int32_t align, int icon);
// The format after setting a column's icon: the alignment kept, the image
// flag only for an index of 0 or more with a header image list.
int32_t ColumnIconFormat(int32_t old_format, int icon, bool header_images);
// The format after setting a column's alignment.
int32_t ColumnAlignFormat(int column, int32_t align);

// Ticked when the state image index (bits 12 and up) has bit 1 set (2 or 3).
bool StateChecked(uint32_t state);
// The state word written for a tick or a clear box (state image 2 or 1).
uint32_t CheckedState(bool checked);

// What an item-changed notification raises.
enum class ItemChange { kNone, kItemCheck, kItemClick, kItemSelect };
ItemChange ItemChanged(uint32_t old_state, uint32_t new_state, bool first_item);

// Hit-test flags of the list.
constexpr uint32_t kHitNowhere = 1, kHitIcon = 2, kHitLabel = 4, kHitStateIcon = 8, kHitItem = 14;
// Whether a click notification counts as a click on an item.
bool ClickQualifies(bool multi_select, uint32_t hit_flags);
// Whether a button-down hit counts as a hit on an item (icon, label, whole item).
bool HitsItem(uint32_t hit_flags);

// SubItemClick takes a cell only for a point strictly inside it (not on
// its edge lines, the boundary between rows or columns).
bool StrictlyInside(int left, int top, int right, int bottom, int x, int y);

// The control's border: window style bits removed, extended bits added and removed.
struct BorderBits {
  bool valid = false;
  uint32_t style_remove = 0;
  uint32_t ex_add = 0;
  uint32_t ex_remove = 0;
};
BorderBits BorderStyleBits(int32_t style);

// The appearance switches: where each one's bit lives.
enum class SwitchPlace { kExtended, kStyle, kStyleInverted, kHeaderInverted };
struct Switch {
  const wchar_t* name;
  uint32_t bit;
  SwitchPlace place;
};
// nullptr for an unknown name.
const Switch* FindSwitch(const std::wstring& name);

// Navigation keys offered by the message loop before dialog navigation.
enum class NavigationAction { kNotHandled, kSendToList, kOfferToContainer };
NavigationAction NavigationKey(uint32_t message, uint32_t key, bool ctrl);

// Keyboard shortcuts of the list: what a key-down starts besides KeyDown.
enum class KeyCommand { kNone, kCopy, kSearch, kPopupMenu };
KeyCommand KeyDownCommand(uint32_t key, int shift);

}  // namespace listview
