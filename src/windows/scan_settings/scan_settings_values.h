// The values of the custom scan settings page as plain data: what its
// controls show for a scan-settings record (filling the page) and the record
// its controls make on OK. The page's window code only copies this state to
// and from its windows. Portable.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "detection/scan_presets.h"

namespace scan_settings_values {

// One check-list row: its text and the record's switch it shows.
struct SwitchItem {
  const wchar_t* text;
  int16_t ScanSettingsRecord::*field;
};
inline constexpr int kScanObjectCount = 12;
extern const std::array<SwitchItem, kScanObjectCount> kScanObjects;
// The threat-type rows; row k is bit 2^k of ThreatUnifiedTypes.
inline constexpr int kThreatTypeCount = 4;
extern const std::array<const wchar_t*, kThreatTypeCount> kThreatTypes;

// The threshold list: five levels, each stored as its value.
inline constexpr int kThresholdCount = 5;
inline constexpr std::array<int32_t, kThresholdCount> kThresholdValues = {42, 55, 67, 79, 91};
// The row a threshold selects: 1-42 row 0, 43-55 row 1, 56-67 row 2,
// 68-79 row 3, 80 and above row 4; 0 or less -1 (the selection stays).
int ThresholdRow(int32_t threshold);

// The list sizes and the rows the page starts on.
inline constexpr int kMD5Count = 200, kArchiveCount = 500, kDepthCount = 50;
inline constexpr int kMD5Start = 9, kArchiveStart = 49, kDepthStart = 8, kThresholdStart = 1;
// The archive row that stands for "archives off" (the entry "50").
inline constexpr int kArchiveOffRow = 24;
// The text of a size or depth list's row: sizes show megabytes (2 per unit).
std::wstring SizeEntry(int row);
std::wstring DepthEntry(int row);

// The found-action and clean-failed option texts, index = stored code.
inline constexpr int kFoundActionCount = 5, kFailedActionCount = 4;
extern const std::array<const wchar_t*, kFoundActionCount> kFoundActions;
extern const std::array<const wchar_t*, kFailedActionCount> kFailedActions;
// The found action whose clean switches apply ("直接清除威胁").
inline constexpr int32_t kFoundActionClean = 1;

// What the page's controls show. -1 as a row: nothing selected.
struct FormState {
  bool IdentifyFileFormat = true, Recursive = true;
  std::array<bool, kScanObjectCount> objects{};
  std::array<bool, kThreatTypeCount> types{};
  bool heuristic = true, threshold_enabled = true;
  int threshold_row = kThresholdStart;
  bool IgnoreCorruptedFile = true, IgnorePackedFile = true, IdentifyUnknownPackedPE = true;
  bool AddCorruptedFileToExclude = true, UseDavazezDetect = true, PackagePassword = true;
  int depth_row = kDepthStart, md5_row = kMD5Start, archive_row = kArchiveStart;
  bool include_packages = true;
  // The archive list, the depth list and the password box.
  bool archive_enabled = true;
  int found_action = 0;
  bool clean_enabled = false, CleanInfected = true, CleanRelated = true;
  int failed_action = 0;
  // The page as designed: every box ticked, both lists' starting rows,
  // the password and clean boxes disabled.
  static FormState Design();
};

// What filling changed beyond the controls.
struct FillResult {
  // The threshold list moved to "最低" from another row: the page asks.
  bool moved_to_lowest = false;
  // Values the lists could not show, one line each (logged by the page).
  std::vector<std::wstring> problems;
};

// Fills the form from the record, in the page's order. A size or depth
// beyond its list selects the nearest end and is reported; filling goes on.
FillResult Fill(FormState& form, const ScanSettingsRecord& properties);

// The row a list shows for a stored value (value - 1; 0 none, or zero_row);
// beyond the list, the nearest end with out_of_range set.
struct ListRow {
  int row;
  bool out_of_range;
};
ListRow RowOfValue(int32_t value, int count, int zero_row = -1);

// The record OK stores: built from zero, every field from the form where a
// control shows it, else from the properties; the level is the page's.
ScanSettingsRecord Confirm(const FormState& form, const ScanSettingsRecord& properties,
                           int32_t level);

// The threat-type mask of the ticked rows.
int32_t ThreatTypeMask(const std::array<bool, kThreatTypeCount>& types);

}  // namespace scan_settings_values
