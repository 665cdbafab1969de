// The system-scan page's rules that need no window: the settings key that
// remembers each target kind's targets, the drive type each drive kind
// stands for, the fixed targets of the other kinds, the roots of one drive
// type joined into a targets text, and the page's layout in twips.
// Portable.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace system_scan {

// ScanTargetKind 0-7; any other value is treated as 7 (custom) by the keys.
inline constexpr int32_t kKindCustom = 7;

// "TargetsHarddisks" ... "TargetsRegistry"; "TargetsFolders" for 7 and any other value.
std::wstring GetTargetsKey(int32_t kind);

// The drive type a drive kind stands for (0: 3 fixed, 1: 5 CD-ROM, 2: 2
// removable); 0 for the other kinds.
int32_t DriveTypeOfKind(int32_t kind);

// The targets text of kinds 3 to 7 (3: the documents folder ending with "\",
// 4 "/Memory", 5 "/System", 6 "/Registry", 7 the given text); empty otherwise.
std::wstring FixedTargetsOfKind(int32_t kind, const std::wstring& documents,
                                const std::wstring& given);

// The kind a scan is named by: a custom scan (7) whose targets are one
// pseudo-target alone ("/Memory", "/System", "/Registry", any case) is that
// kind's scan (4, 5, 6), as the start-up memory scan of a schedule is;
// every other kind and targets text keeps the kind given.
int32_t NamedKindOfTargets(int32_t kind, const std::wstring& targets);

// The roots whose drive type equals type, in the order given, joined by "|".
std::wstring JoinRootsOfType(const std::vector<std::pair<std::wstring, uint32_t>>& roots,
                             uint32_t type);

// A rectangle in twips.
struct Rect {
  float left = 0, top = 0, width = 0, height = 0;
  float right() const { return left + width; }
  float bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

// What the layout needs to know (twips): the page's inner size, the header's
// rectangle, the toolbar's height, the animation box's size and the progress
// line's height.
struct LayoutInput {
  float width = 0, height = 0;
  Rect header;
  float toolbar_height = 0;
  float box_width = 300, box_height = 300;
  float progress_height = 300;
};

struct Layout {
  Rect toolbar, box, progress, tabs, tree, shortcuts, result;
};

// The controls' places for a page of that size; sizes never fall below 0.
Layout ArrangeControls(const LayoutInput& in);

}  // namespace system_scan
