/*
 * Turns numeric codes into the Chinese texts shown to the user, using each code as the index into
 * a constant table. Every lookup checks its range first, and the answer outside it differs: target
 * kinds get a general name, finish actions and scan speeds an empty string.
 */
#include "windows/scan_names.h"

#include <iterator>

namespace basDefender {

std::wstring GetFinishActionName(int32_t code) {
  static constexpr const wchar_t* kNames[] = {L"什么都不做", L"仅显示报告", L"注销",
                                              L"关机",       L"重新启动",   L"系统休眠",
                                              L"系统暂停/挂起"};
  // A table entry added without raising kFinishActionCount stops the build, so the range check
  // below cannot drift from the table.
  static_assert(std::size(kNames) == kFinishActionCount);
  if (code < 0 || code >= kFinishActionCount) return {};
  return kNames[code];
}

std::wstring GetTargetKindName(int32_t code) {
  static constexpr const wchar_t* kNames[] = {L"所有硬盘", L"所有光盘", L"可移动媒体", L"我的文档",
                                              L"内存",     L"系统区域", L"注册表"};
  if (code < 0 || code >= static_cast<int32_t>(std::size(kNames))) return L"自定义目标";
  return kNames[code];
}

namespace {
struct SpeedNames {
  const wchar_t* name;
  const wchar_t* description;
};
constexpr SpeedNames kSpeeds[] = {{L"较慢", L"较慢，资源占用低"},
                                  {L"标准", L"标准，资源占用一般"},
                                  {L"较快", L"较快，资源占用较高"}};
// Shared by both speed lookups: null outside 0 to 2, which they turn into an empty string.
const SpeedNames* Speed(int32_t mode) {
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kSpeeds))) return nullptr;
  return &kSpeeds[mode];
}
}  // namespace

std::wstring GetScanSpeedName(int32_t mode) {
  const SpeedNames* speed = Speed(mode);
  return speed ? speed->name : L"";
}

std::wstring GetScanSpeedDescription(int32_t mode) {
  const SpeedNames* speed = Speed(mode);
  return speed ? speed->description : L"";
}

std::wstring GetBooleanText(bool state) { return state ? L"√" : L"×"; }

}  // namespace basDefender
