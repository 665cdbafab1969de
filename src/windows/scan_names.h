// Display names of what follows a finished scan. Portable. (The names of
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

}  // namespace basDefender
