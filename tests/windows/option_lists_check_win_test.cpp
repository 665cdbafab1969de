// The page check of the trusted files page and the user threat list page
// over a few entries: the texts of their windows read back and fitted in
// their fonts, no sibling windows overlapping, toolbar captions inside their
// buttons, and a picture kept for looking at (96 DPI here, 120 DPI through
// option_lists_ocr_win_test.sh).
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include "actions/exclusions.h"
#include "detection/user_threat_list.h"
#include "list_pages_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/main/main_window_services.h"
#include "windows/user_threats/user_threats_page.h"

namespace {

using page_check::AtDpi;

// Toolbar captions fit their buttons, which stay inside the bar.
void CheckToolbar(controls::ucToolbar& toolbar) {
  HWND bar = toolbar.ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  HDC dc = GetDC(bar);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  for (int32_t b = 1; b <= toolbar.ButtonCount(); ++b) {
    const std::wstring caption = toolbar.ButtonCaption(b);
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b << " is cut off at the bottom";
    if (caption.empty()) continue;
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    EXPECT_GT(rc.right - rc.left, size.cx) << "button " << b;
  }
  SelectObject(dc, old);
  ReleaseDC(bar, dc);
}

std::wstring ProblemText(HWND root) {
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(root)) problems += p + L"\n";
  return problems;
}

TEST(PageCheck, ExcludeFilesPage) {
  list_pages::StoreFolder store;
  basExcludeFiles::ResetExcludeFiles();
  basExcludeFiles::UserExcludeList().Assign(
      {L"C:\\工具\\*", L"D:\\软件\\编辑器.exe", L"C:\\Program Files\\Korvanta\\*.dll"});
  PageFrame frame(L"Korvanta windows - trusted files page", AtDpi(560), AtDpi(360));
  MainForm().SetHWnd(frame.hwnd());
  frmExcludeFileList page;
  frame.AddPage(L"frmExcludeFileList", page);
  ASSERT_TRUE(frame.ShowPage(L"frmExcludeFileList"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  SetWindowTextW(page.PathBox(), L"D:\\软件\\编辑器.exe");
  testing_support::PumpUntilIdle();
  CheckToolbar(*page.Toolbar());
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "trusted-files"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basExcludeFiles::ResetExcludeFiles();
}

TEST(PageCheck, UserThreatsPage) {
  list_pages::StoreFolder store;
  const UserThreatListRecord kept = basUserThreatDB::UserThreats;
  basUserThreatDB::UserThreats.Entries = {
      {L"C:\\下载\\可疑程序.exe", 1, L"5ba9e7e20c1c414a65333d3a8a9248e6"},
      {L"D:\\工具\\被感染的文件.exe", 2, L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"}};
  basUserThreatDB::UserThreats.EntryCount = 2;
  PageFrame frame(L"Korvanta windows - user threats page", AtDpi(600), AtDpi(360));
  MainForm().SetHWnd(frame.hwnd());
  frmThreatUserDB page;
  frame.AddPage(L"frmThreatUserDB", page);
  ASSERT_TRUE(frame.ShowPage(L"frmThreatUserDB"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  CheckToolbar(*page.Toolbar());
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "user-threats"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basUserThreatDB::UserThreats = kept;
}

}  // namespace
