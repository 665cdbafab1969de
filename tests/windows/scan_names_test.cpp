/*
 * Checks the text for finish-action codes 0 to 6, and that 7 and -1, one step past either end,
 * give an empty string.
 */
#include "windows/scan_names.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanNames, FinishActionsAndTheirEnds) {
  struct Case {
    std::wstring (*name)(int32_t);
    int32_t code;
    const wchar_t* text;
  } cases[] = {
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
  // The code is streamed because every row fails at this same line.
  for (const Case& c : cases) EXPECT_EQ(c.name(c.code), c.text) << c.code;
}

}  // namespace
