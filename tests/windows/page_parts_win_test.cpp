// The pages' shared making: children made from a table stand in the
// container's width until the page lays them out, so a multi-line text is
// laid out at a page's width from the start (at a few pixels wide the edit
// control measures its text again for every place a line could break, at
// its making and again at its font).
#include <gtest/gtest.h>

#include <string>

#include "support/gui_support.h"
#include "windows/page_parts/page_parts.h"

namespace {

TEST(PageParts, ChildrenStandInTheContainersWidthBeforeLayout) {
  testing_support::TestWindow form(nullptr, L"Korvanta test", WS_POPUP | WS_BORDER, 600, 300);
  const wchar_t* hint =
      L"当您的Windows系统遇到疑似木马/间谍/蠕虫/广告/恶意软件等威胁的时候，您可以上传疑似文件。";
  const std::vector<page_parts::ChildSpec> table = {
      {L"txtHint", L"Edit", hint, ES_MULTILINE | ES_READONLY, 0, 0},
      {L"lblName", L"Static", L"名称：", 0, 0, 0},
  };
  HFONT font = page_parts::MakePageFont(form.hwnd());
  const std::vector<HWND> made = page_parts::MakeChildren(table, {form.hwnd()}, font);
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(made[0] && made[1]);
  EXPECT_EQ(page_parts::WindowText(made[0]), hint);
  RECT form_area{}, hint_area{};
  GetClientRect(form.hwnd(), &form_area);
  GetWindowRect(made[0], &hint_area);
  EXPECT_EQ(hint_area.right - hint_area.left, form_area.right);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(made[1], WM_GETFONT, 0, 0)), font);
  for (HWND h : made) DestroyWindow(h);
  DeleteObject(font);
}

}  // namespace
