// The pause-protection dialog's choice apart from its window: the nine
// intervals of its list and the pause method an answer stands for (the
// protection page's PauseMethodCode: 0-8 the intervals, 9 until the next
// start, 10 switched off).
#pragma once
#include <array>
#include <cstdint>

namespace basPauseMonitor {

inline constexpr std::array<const wchar_t*, 9> kIntervals = {
    L"1分钟后", L"3分钟后", L"5分钟后", L"15分钟后", L"30分钟后",
    L"1小时后", L"2小时后", L"3小时后", L"5小时后"};
inline constexpr int32_t kUntilRestart = 9, kNever = 10;

// option: 0 "在：" (with the list's position), 1 the next start, 2 never.
int32_t ShieldPauseMethod(int32_t option, int32_t list_position);

}  // namespace basPauseMonitor
