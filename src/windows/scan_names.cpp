#include "windows/scan_names.h"

#include <iterator>

namespace {

template <size_t N>
std::wstring Pick(const wchar_t* const (&names)[N], int32_t code) {
  if (code < 0 || static_cast<size_t>(code) >= N) return {};
  return names[code];
}

}  // namespace

namespace basCoreEngine {

std::wstring GetHeuristicLevelName(int32_t threshold) {
  struct Band {
    int32_t high;
    const wchar_t* name;
  };
  static constexpr Band kBands[] = {
      {42, L"最低"}, {55, L"低"}, {67, L"一般"}, {79, L"较高"}, {100, L"最高"}};
  if (threshold < 1 || threshold > 100) return L"(不启用)";
  for (const Band& b : kBands)
    if (threshold <= b.high) return b.name;
  return L"(不启用)";
}

std::wstring GetScanActionName(int32_t action) {
  static constexpr const wchar_t* kNames[] = {L"询问用户", L"清除", L"直接删除", L"隔离",
                                              L"忽略"};
  return Pick(kNames, action);
}

std::wstring GetFailedActionName(int32_t action) {
  static constexpr const wchar_t* kNames[] = {L"询问用户", L"直接删除", L"隔离", L"忽略"};
  return Pick(kNames, action);
}

}  // namespace basCoreEngine

namespace basDefender {

std::wstring GetFinishActionName(int32_t code) {
  static constexpr const wchar_t* kNames[] = {L"什么都不做", L"仅显示报告", L"注销",
                                              L"关机",       L"重新启动",   L"系统休眠",
                                              L"系统暂停/挂起"};
  static_assert(std::size(kNames) == kFinishActionCount);
  return Pick(kNames, code);
}

}  // namespace basDefender
