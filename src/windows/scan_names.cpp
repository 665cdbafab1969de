#include "windows/scan_names.h"

#include <iterator>

namespace basDefender {

std::wstring GetFinishActionName(int32_t code) {
  static constexpr const wchar_t* kNames[] = {L"什么都不做", L"仅显示报告", L"注销",
                                              L"关机",       L"重新启动",   L"系统休眠",
                                              L"系统暂停/挂起"};
  static_assert(std::size(kNames) == kFinishActionCount);
  if (code < 0 || code >= kFinishActionCount) return {};
  return kNames[code];
}

}  // namespace basDefender
