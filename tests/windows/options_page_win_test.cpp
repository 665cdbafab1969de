// The options page hosted by the page frame as the main window hosts it,
// with its settings pages on Wine's controls: the category each requested
// key opens, the scan-level save over a settings file, the way back
// (Quit), the real-time protection settings page driven by real clicks and
// keys (xdotool), and the keys of both pages reaching the main window first.
// The protection's start, stop and state row are recorded, not run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/listview/listview.h"
#include "detection/user_threat_list.h"
#include "options_calls.h"
#include "page_frame.h"
#include "scanner/road/threat_scanner.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/main/main_window_services.h"
#include "windows/main/perspective.h"
#include "windows/options/options_page.h"
#include "windows/options/options_services.h"
#include "windows/options/scan_level_slider.h"
#include "windows/options/shield_settings_page.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_settings/scan_settings_page.h"
#include "windows/scan_settings/scan_strategy_page.h"
#include "xdo_input.h"

namespace {

using testing_support::Ticked;
int ListIndex(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
std::wstring ListText(HWND combo) {
  wchar_t text[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, SendMessageW(combo, CB_GETCURSEL, 0, 0),
               reinterpret_cast<LPARAM>(text));
  return text;
}

bool Has(const std::vector<std::wstring>& calls, const std::wstring& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

constexpr const wchar_t* kItems[] = {
    L"chkShieldFileSystem", L"chkShieldClipboard", L"chkShieldAutoStart",
    L"chkShieldIESettings", L"chkShieldMinimizedShowAlert", L"chkShieldRemovables",
    L"chkShieldProcess",    L"chkShieldNetwork",   L"chkAutoDetectAtStartup"};
constexpr const wchar_t* kDefenceControls[] = {L"cboPendingDefenceAutoActions",
                                               L"cboPendingDefenceAutoActionInterval",
                                               L"chkPendingDefenceAutoActionAtClose"};

class OptionsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_settings_ = basDefender::Settings();
    kept_system_ = basDefender::SystemScanSettings();
    kept_realtime_ = basDefender::RealtimeShieldSettings();
    kept_options_ = basDefender::RealtimeShieldOptions();
    kept_calls_ = OptionsPageCalls();
    kept_init_ = InitShieldScannerCall();
    // The protection itself is not started here: its calls are recorded.
    OptionsPageCalls().StartMonitorEx = [] {
      OptionsStandInCalls().push_back(L"frmShield.StartMonitorEx");
    };
    OptionsPageCalls().StopMonitorEx = [] {
      OptionsStandInCalls().push_back(L"frmShield.StopMonitorEx");
    };
    OptionsPageCalls().SetShieldInfo = [] {
      OptionsStandInCalls().push_back(L"frmShield.SetShieldInfo");
    };
    OptionsStandInCalls().clear();
    testing_support::MainCalls().clear();
    env_.WriteFile("");
  }
  void TearDown() override {
    OptionsPage().Unload();
    OptionsPageCalls() = kept_calls_;
    InitShieldScannerCall() = kept_init_;
    basDefender::Settings() = kept_settings_;
    basDefender::SystemScanSettings() = kept_system_;
    basDefender::RealtimeShieldSettings() = kept_realtime_;
    basDefender::RealtimeShieldOptions() = kept_options_;
    basDefender::ReleaseProgramScanner();
    OptionsStandInCalls().clear();
    testing_support::MainCalls().clear();
  }
  // The main window's ShowOptionSettings: the key, then the options view shown.
  void ShowOptionSettings(const std::wstring& key) {
    OptionsPage().SetFunctionSetting(key);
    if (OptionsPage().IsInitialized()) ShowWindow(OptionsPage().hwnd(), SW_HIDE);
    frame_.AddPage(L"frmOptions", *ref_);
    ASSERT_TRUE(frame_.ShowPage(L"frmOptions"));
    testing_support::PumpUntilIdle();
  }
  frmShieldSettings& Shield() {
    return *dynamic_cast<frmShieldSettings*>(OptionsPage().Page(L"frmShieldSettings"));
  }
  HWND Control(const wchar_t* name) { return Shield().Control(name); }
  frmScanStrategy& Strategy() { return *OptionsPage().ScanStrategyPage(); }
  frmScanSettings& Settings() { return *OptionsPage().ScanSettingsPage(); }
  void ReadShieldOptions() {
    basDefender::InitRealtimeShieldOptions(basDefender::RealtimeShieldOptions(), L"RealtimeShield.");
  }
  bool WaitFor(const std::function<bool()>& done) { return frame_.PumpUntil(done, 15000); }

  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - options", MulDiv(640, Dpi(), 96), MulDiv(480, Dpi(), 96)};
  std::unique_ptr<IHostedPage> ref_ = MakeOptionsPage();

 private:
  static int Dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
  }
  GeneralSettings kept_settings_;
  ScanSettingsRecord kept_system_, kept_realtime_;
  RealtimeShieldOptionsRecord kept_options_;
  options_store::OptionsCalls kept_calls_;
  std::function<void()> kept_init_;
};

// Each key opens its category (empty and unknown keys the first), also on
// the loaded page; the scan-level page gets the method and its level.
TEST_F(OptionsPageTest, EveryRequestedKeyOpensItsCategory) {
  basDefender::Settings().SystemScanStrategyLevel = 3;
  basDefender::Settings().RealtimeShieldStrategyLevel = 4;
  struct Case {
    std::wstring key;
    int index;
    std::wstring shown;
  } cases[] = {
      {L"", 0, L"frmShieldSettings"},
      {L"frmScanStrategy", 1, L"frmScanStrategy"},
      {L"x", 0, L"frmShieldSettings"},
      {L"frmExcludeFileList", 2, L"frmExcludeFileList"},
      {L"frmFileSystemAutoActionList", 3, L"frmFileSystemAutoActionList"},
      {L"frmSystemChangeAutoActionList", 4, L"frmSystemChangeAutoActionList"},
      {L"frmUpdateServers", 5, L"frmUpdateServers"},
      {L"frmOptionOthers", 6, L"frmOptionOthers"},
      {L"frmThreatUserDB", 7, L"frmThreatUserDB"},
      {L"frmShieldSettings", 0, L"frmShieldSettings"},
      {L"frmscanstrategy", 0, L"frmShieldSettings"},  // compared exactly
  };
  // The user threat list page reviews its list at each showing: one
  // listed file the scanner (no database) does not know brings its question.
  testing_support::TempFolder folder;
  const std::wstring listed = folder / L"listed.txt";
  testing_support::WriteAll(listed, std::string("a file of the user's list"));
  const UserThreatListRecord kept_list = basUserThreatDB::UserThreats;
  basUserThreatDB::UserThreats.Entries = {{listed, 1, L"0123456789abcdef0123456789abcdef"}};
  basUserThreatDB::UserThreats.EntryCount = 1;
  basDefender::CreateProgramScanner();
  std::vector<std::wstring> shown;
  page_parts::SetMessageHook([&](const std::wstring& text, UINT) {
    shown.push_back(text);
    return IDNO;
  });
  for (const Case& c : cases) {
    OptionsStandInCalls().clear();
    shown.clear();
    ShowOptionSettings(c.key);
    controls::ucListView& lv = *OptionsPage().lvTypes();
    EXPECT_EQ(lv.CurrentItem(), c.index) << c.key;
    EXPECT_TRUE(lv.ItemSelected(c.index)) << c.key;
    EXPECT_EQ(OptionsPage().ShownPageKey(), c.shown) << c.key;
    IHostedPage* page = OptionsPage().Page(c.shown);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsWindowVisible(page->hwnd())) << c.key;
    EXPECT_EQ(GetAncestor(page->hwnd(), GA_PARENT), OptionsPage().picPerspective()) << c.key;
    if (c.index == 0) {
      EXPECT_EQ(Strategy().ScanMethod(), 1);
      EXPECT_EQ(Strategy().ScanStrategyLevel(), 4);
    } else if (c.index == 1) {
      EXPECT_EQ(Strategy().ScanMethod(), 0);
      EXPECT_EQ(Strategy().ScanStrategyLevel(), 3);
    }
    EXPECT_EQ(shown.size(), c.index == 7 ? 1u : 0u) << c.key;
  }
  page_parts::SetMessageHook(nullptr);
  basUserThreatDB::UserThreats = kept_list;
  // The list's items and the pages registered, in order.
  controls::ucListView& lv = *OptionsPage().lvTypes();
  std::wstring captions;
  for (int32_t i = 0; i < lv.Count(); ++i) captions += lv.ItemText(i) + L" ";
  EXPECT_EQ(captions, L"保护 扫描 排除 自动 修改 更新 其它 用户 ");
  std::wstring keys;
  for (const cPerspectiveItem& item : OptionsPage().Pages()->Pages()) keys += item.Key + L" ";
  EXPECT_EQ(keys,
            L"frmShieldSettings frmScanStrategy frmScanSettings frmExcludeFileList "
            L"frmFileSystemAutoActionList frmSystemChangeAutoActionList frmUpdateServers "
            L"frmOptionOthers frmThreatUserDB ");
}

// A click on a category shows its page; the switches between the scan pages
// leave the list's selection where it is.
TEST_F(OptionsPageTest, CategoryClicksAndTheScanPageSwitches) {
  ShowOptionSettings(L"frmShieldSettings");
  controls::ucListView& lv = *OptionsPage().lvTypes();
  RECT item{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item));
  ASSERT_TRUE(xdo::Click(lv.ListHwnd(), item.left + 30, (item.top + item.bottom) / 2));
  ASSERT_TRUE(WaitFor([] { return OptionsPage().ShownPageKey() == L"frmUpdateServers"; }))
      << "the click on 更新 did not show the update servers page";
  EXPECT_EQ(OptionsPage().CurrentPageKey(), L"frmUpdateServers");

  OptionsPage().ShowRealTimeOption();
  EXPECT_EQ(OptionsPage().ShownPageKey(), L"frmShieldSettings");
  EXPECT_EQ(OptionsPage().CurrentPageKey(), L"frmUpdateServers");
  EXPECT_TRUE(lv.ItemSelected(5));
  OptionsPage().ShowSystemScanStrategy();
  EXPECT_EQ(OptionsPage().ShownPageKey(), L"frmScanStrategy");
  EXPECT_EQ(Strategy().ScanMethod(), 0);
  EXPECT_TRUE(lv.ItemSelected(5));

  // The custom page gets the stored record of the level on the scan-level
  // page, and shows it.
  env_.SetKey(L"RealtimeShield.3.ProvocativeHeuristic", L"44");
  OptionsPage().ShowRealTimeScanStrategy();
  Strategy().SetScanStrategyLevel(3);
  OptionsPage().ShowRealTimeSettings();
  EXPECT_EQ(OptionsPage().ShownPageKey(), L"frmScanSettings");
  EXPECT_EQ(Settings().Properties().ProvocativeHeuristic, 44);
  EXPECT_EQ(Settings().ScanMethod(), 1);
  EXPECT_EQ(Settings().ScanStrategyLevel(), 3);
  EXPECT_EQ(ListText(Settings().Control(L"cboProvocativeHeuristic")), L"低");
  EXPECT_TRUE(lv.ItemSelected(5));
}

// From level 2 with stored level-3 keys, choosing 3 stores level 3 with its
// own keys and gives the program-wide scanner its settings; the real-time
// method stores its level and updates the protection's scanner.
TEST_F(OptionsPageTest, SavingAScanLevelStoresAndAppliesThatLevel) {
  env_.WriteFile(
      "SystemScanStrategyLevel=2\r\nSystemScan.3.Recursive=0\r\n"
      "SystemScan.3.ProvocativeHeuristic=77\r\n");
  basDefender::Settings().SystemScanStrategyLevel = 2;
  ScanSettingsRecord level2;
  basCoreEngine::ApplyScanLevelPreset(level2, 0, 2);
  basDefender::SystemScanSettings() = level2;
  cThreatScanner& scanner = basDefender::CreateProgramScanner();
  ShowOptionSettings(L"frmScanStrategy");
  EXPECT_FALSE(OptionsPage().Modified());
  Strategy().SetScanStrategyLevel(3);
  OptionsPage().SaveOption(L"frmScanStrategy");
  EXPECT_TRUE(OptionsPage().Modified());
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"3");
  EXPECT_EQ(env_.Key(L"SystemScan.3.Recursive"), L"0");
  EXPECT_EQ(env_.Key(L"SystemScan.3.ProvocativeHeuristic"), L"77");
  EXPECT_EQ(env_.Key(L"SystemScan.3.MaxPackageDepth"), L"8");
  EXPECT_EQ(scanner.ProvocativeHeuristic(), 77);
  EXPECT_EQ(scanner.MaxPackageDepth(), 8);
  EXPECT_TRUE(Has(OptionsStandInCalls(), L"frmSystemScan.UpdateScanner"));

  Strategy().SetScanMethod(1);
  Strategy().SetScanStrategyLevel(4);
  OptionsPage().SaveOption(L"frmScanStrategy");
  EXPECT_EQ(env_.Key(L"RealtimeShieldStrategyLevel"), L"4");
  EXPECT_EQ(env_.Key(L"RealtimeShield.4.PackagePassword"), L"1");
  EXPECT_TRUE(Has(OptionsStandInCalls(), L"frmShield.UpdateScanner"));

  // Every other key stores nothing.
  const auto before = testing_support::ReadAll(env_.file());
  OptionsPage().SaveOption(L"frmOptionOthers");
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);

  // The file for the configparser check of the script.
  const wchar_t* out = _wgetenv(L"KORVANTA_OPTIONS_OUT");
  if (out && *out) testing_support::WriteAll(out, before);
}

// The real scan pages in the options page, by clicks: the scan category
// shows the level page at the stored level; its custom button opens the
// settings page with that level's record; OK there stores the record and
// comes back to the level page; OK on the level page stores the level,
// updates the scanner and leaves the options.
TEST_F(OptionsPageTest, TheScanPagesByClicks) {
  env_.WriteFile("SystemScanStrategyLevel=3\r\nSystemScan.3.MaxPackageDepth=5\r\n");
  basDefender::Settings().SystemScanStrategyLevel = 3;
  ShowOptionSettings(L"frmScanStrategy");
  ASSERT_EQ(OptionsPage().ShownPageKey(), L"frmScanStrategy");
  EXPECT_EQ(Strategy().Slider()->ScanStrategyLevel(), 3);
  ASSERT_TRUE(xdo::ClickCentre(Strategy().Control(L"cmdCustomizeStrategy")));
  ASSERT_TRUE(WaitFor([] { return OptionsPage().ShownPageKey() == L"frmScanSettings"; }))
      << "the custom button did not open the settings page";
  EXPECT_EQ(Settings().ScanMethod(), 0);
  EXPECT_EQ(Settings().ScanStrategyLevel(), 3);
  EXPECT_EQ(ListText(Settings().Control(L"cboMaxPackageDepth")), L"5");
  // The settings page is laid out in the page area.
  RECT area, ok;
  GetWindowRect(OptionsPage().picPerspective(), &area);
  GetWindowRect(Settings().Control(L"cmdConfirm"), &ok);
  EXPECT_TRUE(ok.right <= area.right && ok.bottom <= area.bottom) << "OK lies outside the area";

  ASSERT_TRUE(xdo::ClickCentre(Settings().Control(L"cmdConfirm")));
  ASSERT_TRUE(WaitFor([] { return OptionsPage().ShownPageKey() == L"frmScanStrategy"; }))
      << "OK on the settings page did not come back to the level page";
  EXPECT_TRUE(Settings().Modified());
  EXPECT_EQ(env_.Key(L"SystemScan.3.MaxPackageDepth"), L"5");
  EXPECT_EQ(basDefender::SystemScanSettings().ScanStrategyLevel, 3);
  EXPECT_TRUE(Has(OptionsStandInCalls(), L"frmSystemScan.UpdateScanner"));

  Strategy().Slider()->SetScanStrategyLevel(2);
  OptionsStandInCalls().clear();
  ASSERT_TRUE(xdo::ClickCentre(Strategy().Control(L"cmdConfirm")));
  ASSERT_TRUE(WaitFor([] { return Has(testing_support::MainCalls(), L"ShowShield"); }))
      << "OK on the level page did not leave the options " << testing_support::MainCalls().size() << " " << OptionsStandInCalls().size() << " focus " << (GetFocus() == Strategy().Control(L"cmdConfirm")) << " visible " << IsWindowVisible(Strategy().Control(L"cmdConfirm"));
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"2");
  EXPECT_EQ(env_.Key(L"SystemScan.2.ScanStrategyLevel"), L"2");
  EXPECT_EQ(basDefender::SystemScanSettings().ScanStrategyLevel, 2);
  EXPECT_TRUE(Has(OptionsStandInCalls(), L"frmSystemScan.UpdateScanner"));
  EXPECT_TRUE(OptionsPage().Modified());
}

TEST_F(OptionsPageTest, QuitGoesBackToTheSystemScanOnceThenToTheProtection) {
  ShowOptionSettings(L"frmScanStrategy");
  OptionsPage().SetReturnSystemScan(true);
  OptionsPage().Quit();
  OptionsPage().Quit();
  EXPECT_EQ(testing_support::MainCalls(), (std::vector<std::wstring>{L"ShowSystemScan", L"ShowShield"}));
  EXPECT_FALSE(OptionsPage().Modified());
  OptionsPage().SaveOption(L"x");
  EXPECT_TRUE(OptionsPage().Modified());
}

// Protection off: the items show unticked and disabled whatever is stored;
// the master switch, the defence level and OK by real input.
TEST_F(OptionsPageTest, ProtectionPageByClicks) {
  env_.WriteFile(
      "RealtimeShield.EnableShield=0\r\nRealtimeShield.ShieldClipboard=1\r\n"
      "RealtimeShield.ShieldIESettings=1\r\nRealtimeShield.PendingDefenceAutoActionInterval=0\r\n"
      "RealtimeShield.ProvocativeDefenceLevel=1\r\nRealtimeShield.PendingDefenceAutoAction=4\r\n");
  ReadShieldOptions();
  ShowOptionSettings(L"frmShieldSettings");
  for (const wchar_t* item : kItems) {
    EXPECT_FALSE(Ticked(Control(item))) << item;
    EXPECT_FALSE(IsWindowEnabled(Control(item))) << item;
  }
  EXPECT_FALSE(IsWindowEnabled(Control(L"cmdConfigureScan")));
  EXPECT_EQ(ListIndex(Control(L"cboPendingDefenceAutoActionInterval")), 0);
  EXPECT_EQ(ListText(Control(L"cboPendingDefenceAutoActionInterval")), L"0 (不计时)");
  EXPECT_EQ(ListText(Control(L"cboPendingDefenceAutoActions")), L"隔离");

  ASSERT_TRUE(xdo::ClickCentre(Control(L"chkRealtimeShield")));
  ASSERT_TRUE(WaitFor([&] { return Ticked(Control(L"chkRealtimeShield")); }))
      << "the click did not tick the master switch";
  for (const wchar_t* item : kItems) {
    EXPECT_TRUE(Ticked(Control(item))) << item;
    EXPECT_TRUE(IsWindowEnabled(Control(item))) << item;
  }
  for (const wchar_t* c : kDefenceControls) EXPECT_TRUE(IsWindowEnabled(Control(c))) << c;
  // One item off by a click.
  ASSERT_TRUE(xdo::ClickCentre(Control(L"chkShieldClipboard")));
  ASSERT_TRUE(WaitFor([&] { return !Ticked(Control(L"chkShieldClipboard")); }));

  // "禁用" disables the three defence controls; "严格" enables them again.
  HWND levels = Control(L"cboProvocativeDefenceLevels");
  xdo::BringToFront(levels);
  testing_support::PumpUntilIdle();
  SetFocus(levels);
  ASSERT_TRUE(xdo::Key(levels, L"Home"));
  ASSERT_TRUE(WaitFor([&] { return ListIndex(levels) == 0; })) << "Home did not choose 禁用";
  ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(Control(kDefenceControls[0])); }));
  for (const wchar_t* c : kDefenceControls) EXPECT_FALSE(IsWindowEnabled(Control(c))) << c;
  ASSERT_TRUE(xdo::Key(levels, L"End"));
  ASSERT_TRUE(WaitFor([&] { return ListIndex(levels) == 2; })) << "End did not choose 严格";
  for (const wchar_t* c : kDefenceControls) EXPECT_TRUE(IsWindowEnabled(Control(c))) << c;

  InitShieldScannerCall() = [] { OptionsStandInCalls().push_back(L"frmShield.InitShieldScanner"); };
  ASSERT_TRUE(xdo::ClickCentre(Control(L"cmdConfirm")));
  ASSERT_TRUE(WaitFor([] { return Has(testing_support::MainCalls(), L"ShowShield"); }))
      << "OK did not leave the options page";
  const std::pair<const wchar_t*, const wchar_t*> keys[] = {
      {L"EnableShield", L"1"},          {L"ShieldFileSystem", L"1"},
      {L"ShieldClipboard", L"0"},       {L"ShieldAutoStart", L"1"},
      {L"ShieldIESettings", L"1"},      {L"ShieldMinimizedShowAlert", L"1"},
      {L"ShieldRemovables", L"1"},      {L"ShieldProcess", L"1"},
      {L"ShieldNetwork", L"1"},         {L"ShieldAutoDetectAtStartup", L"1"},
      {L"PendingDefenceAutoAction", L"4"}, {L"PendingDefenceAutoActionAtClose", L"1"},
      {L"ProvocativeDefenceLevel", L"2"},  {L"PendingDefenceAutoActionInterval", L"0"},
  };
  for (const auto& [key, value] : keys)
    EXPECT_EQ(env_.Key(std::wstring(L"RealtimeShield.") + key), value) << key;
  EXPECT_EQ(OptionsStandInCalls(),
            (std::vector<std::wstring>{L"frmShield.StartMonitorEx", L"frmShield.SetShieldInfo",
                                       L"frmShield.InitShieldScanner"}));
  EXPECT_TRUE(OptionsPage().Modified());
}

// Protection on: unticking the master switch unticks the items; OK stores
// them off and stops the protection; Cancel stores nothing.
TEST_F(OptionsPageTest, ProtectionPageStopAndCancel) {
  env_.WriteFile("RealtimeShield.PendingDefenceAutoActionInterval=600\r\n");
  ReadShieldOptions();
  ShowOptionSettings(L"");
  EXPECT_EQ(ListIndex(Control(L"cboPendingDefenceAutoActionInterval")), 600);
  EXPECT_EQ(ListText(Control(L"cboPendingDefenceAutoActionInterval")), L"600");
  EXPECT_TRUE(Ticked(Control(L"chkShieldClipboard")));
  EXPECT_FALSE(Ticked(Control(L"chkShieldIESettings")));  // stored ticks kept while on

  ASSERT_TRUE(xdo::ClickCentre(Control(L"chkRealtimeShield")));
  ASSERT_TRUE(WaitFor([&] { return !Ticked(Control(L"chkRealtimeShield")); }));
  for (const wchar_t* item : kItems) {
    EXPECT_FALSE(Ticked(Control(item))) << item;
    EXPECT_FALSE(IsWindowEnabled(Control(item))) << item;
  }
  const auto before = testing_support::ReadAll(env_.file());
  ASSERT_TRUE(xdo::ClickCentre(Control(L"cmdCancel")));
  ASSERT_TRUE(WaitFor([] { return Has(testing_support::MainCalls(), L"ShowShield"); }));
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);
  EXPECT_TRUE(OptionsStandInCalls().empty());
  EXPECT_FALSE(Ticked(Control(L"chkRealtimeShield")));  // the page keeps what was set

  testing_support::MainCalls().clear();
  InitShieldScannerCall() = {};
  ASSERT_TRUE(xdo::ClickCentre(Control(L"cmdConfirm")));
  ASSERT_TRUE(WaitFor([] { return Has(testing_support::MainCalls(), L"ShowShield"); }));
  EXPECT_EQ(env_.Key(L"RealtimeShield.EnableShield"), L"0");
  EXPECT_EQ(env_.Key(L"RealtimeShield.ShieldClipboard"), L"0");
  EXPECT_EQ(env_.Key(L"RealtimeShield.PendingDefenceAutoActionInterval"), L"600");
  EXPECT_EQ(OptionsStandInCalls(), (std::vector<std::wstring>{L"frmShield.StopMonitorEx",
                                                              L"frmShield.SetShieldInfo"}));
}

// F6 typed on the category list and on the protection page reaches the
// main window's keys first.
TEST_F(OptionsPageTest, KeysOfBothPagesReachTheMainWindow) {
  ShowOptionSettings(L"frmShieldSettings");
  struct Case {
    HWND window;
    const wchar_t* where;
    bool click;
  } cases[] = {{OptionsPage().lvTypes()->ListHwnd(), L"category list", false},
               {Control(L"chkShieldProcess"), L"protection page", true}};
  for (const Case& c : cases) {
    // Activating the frame moves the focus: the window gets it afterwards
    // (the check box by a click on it).
    xdo::BringToFront(c.window);
    testing_support::PumpUntilIdle();
    if (c.click) {
      ASSERT_TRUE(xdo::ClickCentre(c.window));
      ASSERT_TRUE(WaitFor([&] { return GetFocus() == c.window; })) << c.where << " has no focus";
    } else {
      SetFocus(c.window);
    }
    testing_support::MainCalls().clear();
    ASSERT_TRUE(xdo::Key(c.window, L"F6"));
    ASSERT_TRUE(WaitFor([] { return !testing_support::MainCalls().empty(); }))
        << "F6 on the " << c.where << " reached nothing";
    EXPECT_EQ(testing_support::MainCalls().front(), L"HandleMainKeys 117 0") << c.where;
  }
}

}  // namespace
