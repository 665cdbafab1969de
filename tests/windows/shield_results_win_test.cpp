// The real-time results window: its banner and caption, the forwarders into
// its result control (clean and threat objects under scan method 1, log
// lines, statistics, the threat total), the close box that hides it with its
// rows kept, the updater's close that unloads it, and its layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "actions/pending_threats.h"
#include "actions/threat_collection.h"
#include "controls/base/screen_units.h"
#include "controls/headers/header_banner.h"
#include "controls/toolbar/toolbar.h"
#include "detection/scan_presets.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "page_check.h"
#include "startup/command_line.h"
#include "startup/resource_pictures.h"
#include "startup/scan_settings_store.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/app_run_state.h"
#include "windows/scan_result/scan_result.h"
#include "windows/shield_results/shield_results.h"

namespace {

class ShieldResults : public testing::Test {
 protected:
  void SetUp() override {
    basCoreEngine::ResetFoundThreats();
    window_.Unload();
    AppRunState().ExitRequested = false;
    // The real-time settings as the main window reads them (their threat
    // types list every threat); no automatic action.
    basCoreEngine::ApplyScanLevelPreset(basDefender::RealtimeShieldSettings(), 1, 2);
    basDefender::RealtimeShieldSettings().FoundAction = 0;
  }
  void TearDown() override {
    window_.Unload();
    AppRunState().ExitRequested = false;
    basCoreEngine::ResetFoundThreats();
  }
  ucScanResult& Result() { return *window_.srShieldResults(); }
  std::wstring Caption(HWND hwnd) {
    wchar_t text[128] = L"";
    GetWindowTextW(hwnd, text, 128);
    return text;
  }
  // A threat recorded as the real-time queue records it; its position.
  int32_t Record(const std::wstring& file, const std::wstring& name) {
    bool is_new = false;
    int32_t position = 0;
    std::wstring threat = name;
    ThreatItemRef item = basCoreEngine::AddThreatItem(false, file, L"", 1, file, threat, 2, 7, -1,
                                                      0, 7, 0, is_new, false, position);
    EXPECT_TRUE(item);
    return basCoreEngine::FoundThreats().Count();
  }

  frmShieldResults& window_ = ShieldResultsWindow();
};

TEST_F(ShieldResults, LoadsWithBannerCaptionAndRealTimeControl) {
  ASSERT_TRUE(window_.Load());
  EXPECT_TRUE(ShieldResultsLoaded());
  EXPECT_FALSE(IsWindowVisible(window_.hWnd()));
  EXPECT_EQ(Caption(window_.hWnd()), basDefender::GetAppTitle());
  EXPECT_EQ(window_.hdrMain()->TitleLabel().Caption(), basDefender::GetAppTitle());
  EXPECT_EQ(window_.hdrMain()->DescriptionLabel().Caption(), L"实时保护监控到的威胁");
  EXPECT_TRUE(window_.hdrMain()->Logo().picture);
  EXPECT_EQ(Result().ThreatScanMethod(), 1);
  EXPECT_EQ(Result().lvStatistics.Count(), 9);
  EXPECT_FALSE(GetWindowLongW(window_.hWnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The control fills the window below the banner with margins of 60 twips.
  RECT inner, control;
  GetClientRect(window_.hWnd(), &inner);
  GetWindowRect(Result().hwnd(), &control);
  MapWindowPoints(nullptr, window_.hWnd(), reinterpret_cast<POINT*>(&control), 2);
  const int margin = static_cast<int>(60 / controls::TwipsPerPixelX() + 0.5);
  EXPECT_NEAR(control.left, margin, 1);
  EXPECT_NEAR(inner.right - control.right, margin, 1);
  EXPECT_NEAR(inner.bottom - control.bottom, margin, 1);
  EXPECT_GT(control.top, window_.hdrMain()->Height() / controls::TwipsPerPixelY());
}

TEST_F(ShieldResults, ForwardersReachTheControl) {
  const std::wstring bad = L"C:\\tmp\\bad.exe";
  const int32_t position = Record(bad, L"Trojan.Test");
  window_.Init();
  window_.AddAllStatistics(7);
  window_.AddLog(L"文件创建:C:\\tmp\\clean.txt", 0);
  window_.AddThreat(L"C:\\tmp\\clean.txt", false, L"", -1, -1, 0, L"", 1, 7, -1);
  window_.AddThreat(bad, true, bad, 7, -1, 0, L"Trojan.Test", 2, 7, position);
  // A clean object gives no threat row, only its counters.
  ASSERT_EQ(Result().lvScanResults.Count(), 1);
  controls::ucListView& rows = Result().lvScanResults;
  EXPECT_EQ(rows.ItemText(0), L"bad.exe");
  EXPECT_EQ(rows.SubItemText(0, 1), L"Trojan.Test");
  EXPECT_EQ(rows.SubItemText(0, 4), basCoreEngine::GetScanSourceName(1));
  EXPECT_EQ(rows.SubItemText(0, 6), L"C:\\tmp");
  EXPECT_EQ(rows.SubItemText(0, 12), std::to_wstring(position));
  EXPECT_EQ(rows.SubItemText(0, 14), L"7");
  EXPECT_EQ(Result().RowItem(0), basCoreEngine::FoundThreats().Item(position));
  EXPECT_EQ(window_.TotalThreats(), 1);
  // Statistics: row 0 and the file-system row (7): scanned 1, threats 1,
  // executables 1, data files 1, all objects 2.
  for (int32_t row : {0, 7}) {
    EXPECT_EQ(Result().lvStatistics.SubItemText(row, 1), L"1") << row;   // 已扫描
    EXPECT_EQ(Result().lvStatistics.SubItemText(row, 2), L"1") << row;   // 已识别
    EXPECT_EQ(Result().lvStatistics.SubItemText(row, 7), L"1") << row;   // 可执行文件
    EXPECT_EQ(Result().lvStatistics.SubItemText(row, 11), L"1") << row;  // 数据文件
    EXPECT_EQ(Result().lvStatistics.SubItemText(row, 12), L"2") << row;  // 实际所有
  }
  EXPECT_EQ(Result().lvStatistics.SubItemText(1, 1), L"0");
  // The log: the line, then the row's line.
  ASSERT_EQ(Result().lvLogs.Count(), 2);
  EXPECT_EQ(Result().lvLogs.SubItemText(0, 1), L"文件创建:C:\\tmp\\clean.txt");
  EXPECT_EQ(Result().lvLogs.SubItemText(1, 1).rfind(L"威胁处理：", 0), 0u);
  // The details of the threat at its position.
  window_.ShowThreatInfo(position);
  auto& detail = Result().DetailWindow();
  EXPECT_TRUE(IsWindowVisible(detail.hWnd()));
  EXPECT_EQ(detail.Position(), position);
  EXPECT_EQ(detail.Current(), basCoreEngine::FoundThreats().Item(position));
  window_.SetState(false);
  ASSERT_NE(detail.tbCommands(), nullptr);
  EXPECT_FALSE(detail.tbCommands()->ButtonEnabled(threat_item::kButtonClean));
  window_.SetState(true);
  EXPECT_TRUE(detail.tbCommands()->ButtonEnabled(threat_item::kButtonClean));
  detail.Hide();
}

TEST_F(ShieldResults, SavingKeepsTheUnhandledThreatsForTheNextStart) {
  testing_support::TempFolder base;  // the pending list goes to a fresh data folder
  SetBaseFolder(base.path());
  os::MakeFolders(ConfigFolder());
  Record(L"C:\\tmp\\waiting.exe", L"Trojan.Test");
  const int32_t quarantined = Record(L"C:\\tmp\\gone.exe", L"Trojan.Test");
  basCoreEngine::FoundThreats().Item(quarantined)->ThreatStatus = 6;
  window_.SaveScanResults();
  basPendingThreats::LoadPendingThreats();
  const auto& saved = basPendingThreats::PendingThreats().Items;
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].File, L"C:\\tmp\\waiting.exe");
  // Leaves an empty list behind, on disk and in memory.
  basCoreEngine::ResetFoundThreats();
  window_.SaveScanResults();
}

TEST_F(ShieldResults, CloseBoxHidesWithRowsKeptUpdaterCloseUnloads) {
  const int32_t position = Record(L"C:\\tmp\\bad.exe", L"Trojan.Test");
  window_.AddThreat(L"C:\\tmp\\bad.exe", true, L"C:\\tmp\\bad.exe", 7, -1, 0, L"Trojan.Test", 2,
                    7, position);
  window_.Show();
  HWND hwnd = window_.hWnd();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(ShieldResultsHidden());
  window_.Show();  // as the protection page shows it again
  EXPECT_EQ(window_.hWnd(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(ShieldResultsHidden());
  ASSERT_EQ(Result().lvScanResults.Count(), 1);
  EXPECT_EQ(Result().lvScanResults.SubItemText(0, 1), L"Trojan.Test");
  AppRunState().ExitRequested = true;  // the updater closes the program
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(ShieldResultsLoaded());
}

TEST_F(ShieldResults, RestartRequestAndAddedFilesReachTheirHandlers) {
  ASSERT_TRUE(window_.Load());
  int reboots = 0, added = 0;
  window_.RebootSystem = [&] { ++reboots; };
  window_.PendingThreatsChanged = [&] { ++added; };
  Result().TriggerReboot();
  bool cancel = false;
  Result().AddFile.Raise(L"C:\\tmp\\x.exe", 7, cancel);
  EXPECT_EQ(reboots, 1);
  EXPECT_EQ(added, 1);
  window_.RebootSystem = nullptr;
  window_.PendingThreatsChanged = nullptr;
}

// Made larger, the banner spans the window with its gradient and the rule
// under it to the right end, and shows what the banner of a window made at
// that size shows, with nothing left from the first width.
TEST_F(ShieldResults, AfterAResizeTheBannerIsDrawnForTheNewWidth) {
  // The program's banner picture (this test program carries no "HEADER").
  const controls::PictureRef header = basHelper2::PictureFromBits(
      testing_support::ReadAll(testing_support::SourcePath("resources\\pictures\\header.gif")));
  ASSERT_TRUE(header.picture);
  ASSERT_TRUE(window_.Load());
  window_.hdrMain()->SetPicture(header);
  window_.Show();
  HWND hwnd = window_.hWnd();
  testing_support::PumpUntilIdle();
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  const int width = outer.right - outer.left + 240, height = outer.bottom - outer.top + 60;
  // At the screen's top left: grown where it stood, at 120 DPI its right end
  // lay off the screen, where no pixel is drawn to read.
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
  testing_support::PumpUntilIdle();
  RECT inner{}, banner{};
  GetClientRect(hwnd, &inner);
  GetClientRect(window_.hdrMain()->hwnd(), &banner);
  EXPECT_EQ(banner.right, inner.right);
  const testing_support::Dib resized = testing_support::PeekClient(window_.hdrMain()->hwnd());
  ASSERT_GT(resized.width, 0);
  const int bottom = resized.height - 1;
  EXPECT_EQ(resized.At(resized.width - 1, bottom), resized.At(0, bottom))
      << "the rule under the banner stops short of its right end";
  page_check::KeepPicture(hwnd, "shield-results-resized");

  window_.Unload();
  ASSERT_TRUE(window_.Load());
  window_.hdrMain()->SetPicture(header);
  SetWindowPos(window_.hWnd(), nullptr, 0, 0, width, height, SWP_NOZORDER);
  window_.Show();
  testing_support::PumpUntilIdle();
  const testing_support::Dib made = testing_support::PeekClient(window_.hdrMain()->hwnd());
  ASSERT_EQ(resized.width, made.width);
  ASSERT_EQ(resized.height, made.height);
  int differing = 0;
  for (int y = 0; y < made.height; ++y)
    for (int x = 0; x < made.width; ++x) differing += resized.At(x, y) != made.At(x, y);
  EXPECT_EQ(differing, 0) << "banner pixels left from the first width";
}

}  // namespace
