// The page check of the suspicious-file analysis page over two analysed
// programs (one at the system-scan threshold, drawn white on blue): the
// texts of its windows read back and fitted in their fonts, no sibling
// windows overlapping, toolbar captions inside their buttons, and a picture
// kept for looking at (96 DPI here, 120 DPI through
// analysis_page_ocr_win_test.sh).
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include "controls/listview/listview.h"
#include "controls/tabs/tab_control.h"
#include "controls/toolbar/toolbar.h"
#include "detection/file_type.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "page_check.h"
#include "page_frame.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "windows/main/main_window_services.h"

namespace {

using page_check::AtDpi;

TEST(PageCheck, AnalysisPage) {
  if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
  SettingsEnv env;
  const std::wstring fixtures = testing_support::FixtureDir("windows");
  FileFuncs().MakePath(DataFolder());
  ASSERT_TRUE(CopyFileW((fixtures + L"data\\KorvantaCore.kph").c_str(),
                        basProvocativeHeuristic::GetRuleFilePath().c_str(), FALSE));
  basProvocativeHeuristic::LoadRules();
  const ScanSettingsRecord old_system = basDefender::SystemScanSettings();
  basDefender::SystemScanSettings().ProvocativeHeuristic = 50;
  const std::wstring suspicious = env.dir() / L"可疑程序.exe", plain = env.dir() / L"普通程序.exe";
  ASSERT_TRUE(CopyFileW((fixtures + L"pe\\suspicious64.exe").c_str(), suspicious.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((fixtures + L"pe\\hello64.exe").c_str(), plain.c_str(), FALSE));

  PageFrame frame(L"Korvanta windows - analysis page", AtDpi(900), AtDpi(520));
  MainForm().SetHWnd(frame.hwnd());
  frmProvocativeHeuristic page;
  frame.AddPage(L"frmProvocativeHeuristic", page);
  ASSERT_TRUE(frame.ShowPage(L"frmProvocativeHeuristic"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.DetectFile(suspicious);
  page.DetectFile(plain);
  page.ShowItem(0);
  page.List()->SetItemSelected(-1, false);
  testing_support::PumpUntilIdle();

  // Every toolbar caption fits its button, and no button is cut off at the bottom.
  controls::ucToolbar& toolbar = *page.Toolbar();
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
  // The whole hint shows: the position of its last character lies inside its box.
  HWND hint = page.Hint();
  const int length = GetWindowTextLengthW(hint);
  const LRESULT at = SendMessageW(hint, EM_POSFROMCHAR, static_cast<WPARAM>(length - 3), 0);
  RECT hint_rc;
  GetClientRect(hint, &hint_rc);
  ASSERT_NE(at, -1);
  EXPECT_LT(static_cast<short>(HIWORD(at)) + page_check::Dpi() / 8, hint_rc.bottom)
      << "the hint's last line is cut off";
  // The analysis text lies inside the tabs' page area; the only overlap is its lying on the tabs.
  RECT body, tabs;
  GetWindowRect(page.Body(), &body);
  GetWindowRect(page.Tabs()->hwnd(), &tabs);
  EXPECT_TRUE(body.left >= tabs.left && body.right <= tabs.right && body.top > tabs.top &&
              body.bottom <= tabs.bottom);
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd()))
    if (p != L"txtBody overlaps tabItems" && p != L"tabItems overlaps txtBody") problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "analysis"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basDefender::SystemScanSettings() = old_system;
  basProvocativeHeuristic::SetRules({});
}

}  // namespace
