// The page check of the quarantine page and of its item dialog over two
// quarantined files: the texts of their windows read back and fitted in
// their fonts, no sibling windows overlapping, toolbar captions inside their
// buttons, and pictures kept for looking at (96 DPI here, 120 DPI through
// quarantine_page_ocr_win_test.sh).
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "history_page_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "startup/scan_settings_store.h"
#include "windows/main/main_window_services.h"
#include "windows/quarantine/quarantine_page.h"

namespace {

using page_check::AtDpi;

void QuarantineTwo(const std::wstring& folder) {
  basQuarantines::ResetQuarantines();
  basCoreEngine::SetHeadlessQuestions(true);
  for (const wchar_t* name : {L"木马样本.exe", L"间谍程序.dll"}) {
    const std::wstring path = folder + name;
    testing_support::WriteAll(path, std::string("MZ quarantined sample"));
    std::wstring id, text;
    bool success = false, done = false;
    ASSERT_EQ(basCoreEngine::DefendThreatAction(path, L"", L"Trojan.PSW.Sample", 0, 0,
                                                basCoreEngine::kActionQuarantine, false, id, text,
                                                basDefender::SystemScanSettings(), success, done, 0),
              6);
  }
}

// Every toolbar caption fits its button, and no button is cut off at the bottom.
void CheckCaptions(controls::ucToolbar& toolbar) {
  HWND bar = toolbar.ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  for (int32_t b = 1; b <= toolbar.ButtonCount(); ++b) {
    const std::wstring caption = toolbar.ButtonCaption(b);
    if (caption.empty()) continue;
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    EXPECT_GT(rc.right - rc.left, size.cx) << "button " << b;
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b << " is cut off at the bottom";
  }
}

TEST(PageCheck, QuarantinePage) {
  history_fixture::Store store;
  QuarantineTwo(store.folder());
  PageFrame frame(L"Korvanta windows - quarantine page", AtDpi(900), AtDpi(420));
  MainForm().SetHWnd(frame.hwnd());
  frmQuarantine page;
  frame.AddPage(L"frmQuarantine", page);
  ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  CheckCaptions(*page.Toolbar());
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "quarantine"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basCoreEngine::SetHeadlessQuestions(false);
  basQuarantines::ResetQuarantines();
}

TEST(PageCheck, QuarantineItemDialog) {
  history_fixture::Store store;
  QuarantineTwo(store.folder());
  PageFrame frame(L"Korvanta windows - quarantine item", AtDpi(600), AtDpi(300));
  MainForm().SetHWnd(frame.hwnd());
  frmQuarantine page;
  frame.AddPage(L"frmQuarantine", page);
  ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.SetCurrentItem(1);
  page.ViewInfo();
  frmQuarantineItem& item = page.ItemDialog();
  ASSERT_TRUE(IsWindowVisible(item.hWnd()));
  // Clear of the page frame for the picture.
  SetWindowPos(item.hWnd(), nullptr, AtDpi(40), AtDpi(360), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  testing_support::PumpUntilIdle();
  CheckCaptions(*item.tbCommands());
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(item.hWnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(item.hWnd(), "quarantine-item"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basCoreEngine::SetHeadlessQuestions(false);
  basQuarantines::ResetQuarantines();
}

}  // namespace
