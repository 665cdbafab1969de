// The page check of the two automatic-action pages over a few entries: the
// texts of their windows read back and fitted in their fonts, no sibling
// windows overlapping, and a picture kept for looking at (96 DPI here, 120
// DPI through auto_action_pages_ocr_win_test.sh).
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include "actions/auto_action_lists.h"
#include "list_pages_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/main/main_window_services.h"

namespace {

using page_check::AtDpi;

void CheckPage(const wchar_t* key, auto_actions::cAutoActionFrame& page, const char* picture) {
  PageFrame frame(std::wstring(L"Korvanta windows - ") + key, AtDpi(562), AtDpi(348));
  MainForm().SetHWnd(frame.hwnd());
  frame.AddPage(key, page);
  ASSERT_TRUE(frame.ShowPage(key));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  // Toolbar captions fit their buttons, which stay inside the bar.
  HWND bar = page.Toolbar()->ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  for (int32_t b = 1; b <= page.Toolbar()->ButtonCount(); ++b) {
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b;
  }
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), picture), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
}

TEST(PageCheck, FileSystemAutoActionPage) {
  list_pages::StoreFolder store;
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  basFileSystemAutoActions::SetExactFileSystemAutoAction(L"C:\\下载\\*.scr", 3);
  basFileSystemAutoActions::SetExactFileSystemAutoAction(L"C:\\下载\\病毒.exe", 2);
  basFileSystemAutoActions::SetExactFileSystemAutoAction(L"D:\\工具\\注册机.exe", 4);
  frmFileSystemAutoActionList page;
  CheckPage(L"frmFileSystemAutoActionList", page, "file-system-auto-actions");
}

TEST(PageCheck, SystemChangeAutoActionPage) {
  list_pages::StoreFolder store;
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 1, L"ctfmon", L"", 1);
  basSystemChangeAutoActions::AddSystemChangeAutoAction(1, 2, L"Start Page", L"", 2);
  basSystemChangeAutoActions::AddSystemChangeAutoAction(3, 24, L"更新程序.lnk", L"", 0);
  frmSystemChangeAutoActionList page;
  CheckPage(L"frmSystemChangeAutoActionList", page, "system-change-auto-actions");
}

}  // namespace
