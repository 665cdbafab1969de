#include "windows/scan_names.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanNames, HeuristicThresholdsFallIntoTheirBands) {
  struct Case {
    int32_t threshold;
    const wchar_t* name;
  } cases[] = {{0, L"(不启用)"}, {1, L"最低"},  {42, L"最低"}, {43, L"低"},   {55, L"低"},
               {56, L"一般"},    {67, L"一般"}, {68, L"较高"}, {79, L"较高"}, {80, L"最高"},
               {100, L"最高"},   {101, L"(不启用)"}, {-1, L"(不启用)"}};
  for (const Case& c : cases)
    EXPECT_EQ(basCoreEngine::GetHeuristicLevelName(c.threshold), c.name) << c.threshold;
}

TEST(ScanNames, ActionTablesAndTheirEnds) {
  struct Case {
    std::wstring (*name)(int32_t);
    int32_t code;
    const wchar_t* text;
  } cases[] = {
      {basCoreEngine::GetScanActionName, 0, L"询问用户"},
      {basCoreEngine::GetScanActionName, 1, L"清除"},
      {basCoreEngine::GetScanActionName, 2, L"直接删除"},
      {basCoreEngine::GetScanActionName, 3, L"隔离"},
      {basCoreEngine::GetScanActionName, 4, L"忽略"},
      {basCoreEngine::GetScanActionName, 5, L""},
      {basCoreEngine::GetScanActionName, -1, L""},
      {basCoreEngine::GetFailedActionName, 0, L"询问用户"},
      {basCoreEngine::GetFailedActionName, 1, L"直接删除"},
      {basCoreEngine::GetFailedActionName, 2, L"隔离"},
      {basCoreEngine::GetFailedActionName, 3, L"忽略"},
      {basCoreEngine::GetFailedActionName, 4, L""},
      {basDefender::GetFinishActionName, 0, L"什么都不做"},
      {basDefender::GetFinishActionName, 1, L"仅显示报告"},
      {basDefender::GetFinishActionName, 2, L"注销"},
      {basDefender::GetFinishActionName, 3, L"关机"},
      {basDefender::GetFinishActionName, 4, L"重新启动"},
      {basDefender::GetFinishActionName, 5, L"系统休眠"},
      {basDefender::GetFinishActionName, 6, L"系统暂停/挂起"},
      {basDefender::GetFinishActionName, 7, L""},
      {basDefender::GetFinishActionName, -1, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name(c.code), c.text) << c.code;
}

}  // namespace
