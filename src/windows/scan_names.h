// Display names of scan target kinds, progress modes and what follows a
// finished scan. Portable. (The names of
// heuristic levels and of threat and failed actions are the detection
// core's: detection/threat_names.h.)
#pragma once
#include <cstdint>
#include <string>

namespace basDefender {

// FinishActionCode 0-6 (0 nothing, 1 report only, 2 log off, 3 shut down,
// 4 restart, 5 hibernate, 6 suspend); else empty.
std::wstring GetFinishActionName(int32_t code);
constexpr int32_t kFinishActionCount = 7;

// ScanTargetKind 0-6 (all hard disks, all CD drives, removable media, my
// documents, memory, system area, registry); any other code "自定义目标".
std::wstring GetTargetKindName(int32_t code);
// ScanProgressMode 0-2, short ("较慢") and long ("较慢，资源占用低"); else empty.
std::wstring GetScanSpeedName(int32_t mode);
std::wstring GetScanSpeedDescription(int32_t mode);

// A Boolean as the lists show it: "√" for true, "×" for false. (The main
// window's own, frmKorvanta.GetBooleanText, answers the same once it stands.)
std::wstring GetBooleanText(bool state);

}  // namespace basDefender
