// What the scan level slider tells about a level: its name, its fixed
// features and the settings choosing it applies for one scan method. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detection/scan_presets.h"

namespace scan_level_info {

// "闪电", "标准", "高级", "全面" for 1 to 4; empty for any other level.
std::wstring LevelName(int32_t level);
// The four feature lines of a level 1 to 4; none for any other level.
std::vector<std::wstring> FeatureLines(int32_t level);

// The settings a level applies for a method: the level's preset overlaid by
// the keys stored for that level and method, as start-up reads a level.
ScanSettingsRecord LevelSettings(int32_t level, int32_t scanMethod);

// The feature lines and the four setting lines (heuristic, known-clean cache,
// found action, failed action), joined by CR LF.
std::wstring Description(int32_t level, const ScanSettingsRecord& settings);

}  // namespace scan_level_info
