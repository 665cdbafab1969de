// Display names of the codes the settings windows show: heuristic thresholds,
// threat and failed actions, and what follows a finished scan. Portable.
#pragma once
#include <cstdint>
#include <string>

namespace basCoreEngine {

// A heuristic threshold in percent: 1-42 "最低", 43-55 "低", 56-67 "一般",
// 68-79 "较高", 80-100 "最高"; anything else "(不启用)".
std::wstring GetHeuristicLevelName(int32_t threshold);
// ThreatActionCode 0-4: "询问用户", "清除", "直接删除", "隔离", "忽略"; else empty.
std::wstring GetScanActionName(int32_t action);
// Failed-action code 0-3: "询问用户", "直接删除", "隔离", "忽略"; else empty.
std::wstring GetFailedActionName(int32_t action);

}  // namespace basCoreEngine

namespace basDefender {

// FinishActionCode 0-6 (0 nothing, 1 report only, 2 log off, 3 shut down,
// 4 restart, 5 hibernate, 6 suspend); else empty.
std::wstring GetFinishActionName(int32_t code);
constexpr int32_t kFinishActionCount = 7;

}  // namespace basDefender
