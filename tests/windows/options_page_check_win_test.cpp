// The page check of the options page with its protection settings page and
// with the scan-level, custom scan-settings and update servers pages it hosts: the texts read back from their
// windows fit them in their fonts, no window overlaps a sibling, the
// category names fit their column, the update servers' toolbar buttons stay
// inside the bar, and pictures are kept for looking at (96 DPI here, 120 DPI
// through page_check_win_test.sh). The frame is the size of the main
// window's page area at the screen's density.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "page_frame.h"
#include "startup/settings_env.h"
#include "update/update_servers.h"
#include "windows/options/options_page.h"
#include "windows/scan_settings/scan_settings_page.h"
#include "windows/scan_settings/scan_strategy_page.h"
#include "windows/update_servers/update_servers_page.h"

namespace {

std::wstring AllProblems(const std::vector<std::wstring>& problems) {
  std::wstring all;
  for (const std::wstring& p : problems) all += p + L"\n";
  return all;
}

int TextWidth(HWND window, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

class OptionsPageCheck : public ::testing::Test {
 protected:
  void SetUp() override { env_.WriteFile(""); }
  void TearDown() override {
    OptionsPage().Unload();
    basUpdate::UpdateServers().clear();
  }
  void Show(const std::wstring& key) {
    OptionsPage().SetFunctionSetting(key);
    frame_.AddPage(L"frmOptions", *ref_);
    ASSERT_TRUE(frame_.ShowPage(L"frmOptions"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - options page", MulDiv(640, page_check::Dpi(), 96),
                   MulDiv(480, page_check::Dpi(), 96)};
  std::unique_ptr<IHostedPage> ref_ = MakeOptionsPage();
};

TEST_F(OptionsPageCheck, OptionsProtectionPage) {
  Show(L"frmShieldSettings");
  HWND page = OptionsPage().hwnd();
  const auto texts = page_check::Texts(page);
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"chkRealtimeShield", L"打开实时保护(强烈推荐！)"},
      {L"cmdConfigureScan", L"详细配置(&G)..."},
      {L"lblShieldItems", L"保护项目"},
      {L"chkShieldFileSystem", L"保护文件系统"},
      {L"chkShieldIESettings", L"保护浏览器"},
      {L"chkShieldRemovables", L"保护可移动媒体(优盘/光盘等)"},
      {L"chkAutoDetectAtStartup", L"卫犀启动后马上检测系统改变"},
      {L"chkShieldMinimizedShowAlert", L"最小化后，显示防护操作结果提示窗口"},
      {L"lblProvocativeDefence", L"启发式防御"},
      {L"lblDefenceLevel", L"使用的防御策略"},
      {L"cboProvocativeDefenceLevels", L"禁用|宽松|严格"},
      {L"lblPendingDefence(0)", L"遇到到可疑行为"},
      {L"lblPendingDefence(1)", L"秒后，自动"},
      {L"cboPendingDefenceAutoActions", L"(什么也不做)|删除|信任|暂时忽略|隔离"},
      {L"chkPendingDefenceAutoActionAtClose", L"退出时如仍有未处理的可疑威胁，则按以上选项自动操作"},
      {L"cmdConfirm", L"确定(&O)"},
      {L"cmdCancel", L"取消(&C)"},
  };
  for (const auto& [name, text] : expected)
    EXPECT_EQ(page_check::TextNamed(texts, name), text) << name;
  EXPECT_EQ(AllProblems(page_check::Problems(page)), L"");

  // Every category name fits its column beside its icon.
  controls::ucListView& lv = *OptionsPage().lvTypes();
  RECT client;
  GetClientRect(lv.ListHwnd(), &client);
  for (int32_t i = 0; i < lv.Count(); ++i) {
    RECT label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&label));
    EXPECT_LE(TextWidth(lv.ListHwnd(), lv.ItemText(i)) + 4, label.right - label.left) << i;
    EXPECT_LE(label.right, client.right) << "category " << i << " is clipped";
    EXPECT_LE(label.bottom, client.bottom) << "category " << i << " is below the list";
  }
  EXPECT_NE(page_check::KeepPicture(frame_.hwnd(), "options-protection"), L"");
}

TEST_F(OptionsPageCheck, OptionsUpdateServersPage) {
  Show(L"frmUpdateServers");
  HWND page = OptionsPage().hwnd();
  EXPECT_EQ(AllProblems(page_check::Problems(UpdateServersPage().hwnd())), L"");
  // Every visible toolbar button keeps its caption, its height and its width in the bar.
  controls::ucToolbar& tb = *UpdateServersPage().tbCommands();
  HWND bar = tb.ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  for (int32_t b : {frmUpdateServers::kSave, frmUpdateServers::kAdd, frmUpdateServers::kEdit,
                    frmUpdateServers::kRemove, frmUpdateServers::kReset,
                    frmUpdateServers::kMoveUp, frmUpdateServers::kMoveDown,
                    frmUpdateServers::kExport}) {
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b << " is cut at the bottom";
    EXPECT_LE(rc.right, bar_rc.right) << "button " << b << " reaches past the bar";
    const std::wstring caption = tb.ButtonCaption(b);
    if (!caption.empty()) {
      EXPECT_GT(rc.right - rc.left, TextWidth(bar, caption)) << b;
    }
  }
  // Every server's cells are whole in their columns: the names and the
  // descriptions, not cut to "..." beside the list's empty space.
  controls::ucListView& lv = *UpdateServersPage().lvUpdateServers();
  HWND list = lv.ListHwnd();
  ASSERT_GE(lv.Count(), 2);
  for (int32_t row = 0; row < lv.Count(); ++row) {
    for (int column = 0; column < 4; ++column) {
      const std::wstring cell = lv.SubItemText(row, column);
      // The label part of the cell (a row's first cell without its icon).
      RECT label{LVIR_LABEL, column, 0, 0};
      SendMessageW(list, column ? LVM_GETSUBITEMRECT : LVM_GETITEMRECT, row,
                   reinterpret_cast<LPARAM>(&label));
      const int needed = static_cast<int>(
          SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(cell.c_str())));
      EXPECT_LE(needed + 10, label.right - label.left)
          << "row " << row << ", column " << column << " cuts " << text::ToUtf8(cell);
    }
  }
  // The bar lies inside the page.
  RECT bar_screen, page_screen;
  GetWindowRect(bar, &bar_screen);
  GetWindowRect(UpdateServersPage().hwnd(), &page_screen);
  EXPECT_LE(bar_screen.right, page_screen.right);
  EXPECT_NE(page_check::KeepPicture(frame_.hwnd(), "options-update-servers"), L"");
  (void)page;
}

// The real scan pages in the options page's area: the level page of the
// scan category, and the settings page its custom button opens.
TEST_F(OptionsPageCheck, OptionsScanPages) {
  Show(L"frmScanStrategy");
  ASSERT_EQ(OptionsPage().ShownPageKey(), L"frmScanStrategy");
  EXPECT_EQ(AllProblems(page_check::Problems(OptionsPage().ScanStrategyPage()->hwnd())), L"");
  EXPECT_NE(page_check::KeepPicture(frame_.hwnd(), "options-scan-strategy"), L"");
  OptionsPage().ShowSystemScanSettings();
  ASSERT_EQ(OptionsPage().ShownPageKey(), L"frmScanSettings");
  testing_support::PumpUntilIdle();
  EXPECT_EQ(AllProblems(page_check::Problems(OptionsPage().ScanSettingsPage()->hwnd())), L"");
  EXPECT_NE(page_check::KeepPicture(frame_.hwnd(), "options-scan-settings"), L"");
}

}  // namespace
