// The set-up wizard on Wine's windows over a settings file and schedule
// store of the test's own: the first-use ticks and the present state, the
// quarantine advice on leaving the real-time step with "ask" (No, back and
// forward, and once the count-down left alone), finishing (levels and
// found actions, first-use keys, schedules, shortcuts) and cancelling; and
// the page check of its three steps (96 DPI here, 120 DPI through
// setup_wizard_win_test.sh, which also reads the schedule file the finish
// leaves, KORVANTA_WIZARD_OUT, with kvstore).
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions/schedule_store.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "options_calls.h"
#include "page_check.h"
#include "page_frame.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"
#include "startup/shortcuts.h"
#include "support/gui_support.h"
#include "windows/main/app_run_state.h"
#include "windows/options/options_services.h"
#include "windows/options/options_store.h"
#include "windows/options/scan_level_slider.h"
#include "windows/options/threat_action_chooser.h"
#include "windows/page_parts/page_parts.h"
#include "windows/schedules/schedules_page.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "xdo_input.h"

namespace {

using testing_support::SetTicked;
using testing_support::Ticked;

ScheduleRecord Schedule(const wchar_t* name, int32_t frequency, int32_t task, int32_t enabled) {
  ScheduleRecord r;
  r.Name = r.Description = name;
  r.Frequency = frequency;
  r.Task = task;
  r.Enabled = enabled;
  return r;
}

class SetupWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_settings_ = basDefender::Settings();
    kept_system_ = basDefender::SystemScanSettings();
    kept_realtime_ = basDefender::RealtimeShieldSettings();
    kept_first_ = AppRunState().FirstTimeUse;
    kept_calls_ = OptionsPageCalls();
    OptionsStandInCalls().clear();
    env_.WriteFile("");
    basDefender::ReadGeneralSettings({});
    basDefender::SystemScanSettings() = options_store::LevelRecord(0, 2);
    basDefender::RealtimeShieldSettings() = options_store::LevelRecord(1, 2);
    basDefender::RealtimeShieldSettings().FoundAction = 0;
    // The store: an update at start, two scans at start (the second on), a daily update.
    auto& store = basSchedules::Schedules();
    store.Items = {Schedule(L"启动更新", 3, 1, 0), Schedule(L"启动扫描一", 3, 0, 0),
                   Schedule(L"启动扫描二", 3, 0, 1), Schedule(L"每天更新", 0, 1, 0)};
    basSchedules::SaveSchedules();
    const std::wstring quick = basDefender::GetQuickLaunchShortcutPath();
    FileFuncs().MakePath(quick.substr(0, quick.rfind(L'\\') + 1));
    RemoveLinks();
  }
  void TearDown() override {
    SetupWizard().Cancel();
    testing_support::PumpUntil([] { return !SetupWizard().Loaded(); }, 30000);
    testing_support::PumpUntilIdle();
    RemoveLinks();
    basSchedules::Schedules().Items.clear();
    AppRunState().FirstTimeUse = kept_first_;
    OptionsPageCalls() = kept_calls_;
    OptionsStandInCalls().clear();
    basDefender::Settings() = kept_settings_;
    basDefender::SystemScanSettings() = kept_system_;
    basDefender::RealtimeShieldSettings() = kept_realtime_;
  }
  static void RemoveLinks() {
    for (int32_t place = 0; place < 3; ++place)
      DeleteFileW(basDefender::GetShortcutPath(place).c_str());
  }
  static frmSetupWizard& W() { return SetupWizard(); }
  static HWND C(const wchar_t* name) { return W().Control(name); }
  static std::wstring Text(const wchar_t* name) { return page_parts::WindowText(C(name)); }
  static void Click(const wchar_t* name) { SendMessageW(C(name), BM_CLICK, 0, 0); }
  // A click on the next button answering the boxes: the quarantine
  // question with answer (0: left to its count-down), the shortcut notices with OK.
  void ClickNext(int answer) {
    dialog_driver::ModalDriver driver([&] {
      for (HWND box : dialog_driver::ThreadDialogs()) {
        if (seen_.count(box)) continue;
        seen_.insert(box);
        const std::wstring title = dialog_driver::WindowText(box);
        const std::wstring text = dialog_driver::ItemText(box, 0xFFFF);
        if (title == L"创建快捷方式") {
          created_.push_back(text);
          dialog_driver::Press(box, IDOK);
        } else {
          questions_.push_back(text);
          if (answer) dialog_driver::Press(box, answer);
        }
      }
      return false;
    }, 25, 20000);
    Click(L"cmdNext");
    testing_support::PumpUntil([] { return dialog_driver::ThreadDialogs().empty(); });
  }

  SettingsEnv env_;
  std::set<HWND> seen_;
  std::vector<std::wstring> questions_, created_;

 private:
  GeneralSettings kept_settings_;
  ScanSettingsRecord kept_system_, kept_realtime_;
  bool kept_first_ = false;
  options_store::OptionsCalls kept_calls_;
};

// The first start: every step-1 box ticked but the Explorer command, both
// schedule boxes ticked whatever the store holds; finishing writes it all.
TEST_F(SetupWizardTest, FirstStartSuggestsAndFinishingWritesEveryChoice) {
  AppRunState().FirstTimeUse = true;
  env_.SetKey(L"FirstTimeUsage", L"1");
  basDefender::RealtimeShieldSettings().FoundAction = 3;
  ShowSetupWizardWindow(nullptr);
  ASSERT_TRUE(W().Loaded());
  EXPECT_EQ(dialog_driver::WindowText(W().hwnd()), basDefender::GetAppTitle() + L" 初始化向导");
  for (const wchar_t* name : {L"chkAutoStart", L"chkShortcutDesktop", L"chkShortcutQuickLaunch",
                              L"chkScheduleStartupAutoScanMemory", L"chkScheduleStartupAutoUpdate"})
    EXPECT_TRUE(Ticked(C(name))) << name;
  EXPECT_FALSE(Ticked(C(L"chkSystemAssociations")));
  EXPECT_EQ(Text(L"lblStep"), L"1/3");
  EXPECT_FALSE(IsWindowEnabled(C(L"cmdPrevious")));
  EXPECT_TRUE(IsWindowVisible(C(L"fraBasic")));

  SetTicked(C(L"chkShortcutQuickLaunch"), false);
  ClickNext(0);
  EXPECT_EQ(W().Step(), 1);
  EXPECT_EQ(Text(L"lblStep"), L"2/3");
  EXPECT_TRUE(IsWindowVisible(C(L"fraRealtime")));
  EXPECT_FALSE(IsWindowVisible(C(L"fraBasic")));
  W().LevelChooser(1)->SetScanStrategyLevel(3);
  ClickNext(0);  // quarantine chosen: nothing is asked
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(W().RealtimeShieldScanStrategyLevel(), 3);
  EXPECT_EQ(Text(L"cmdNext"), L"完成");
  W().LevelChooser(2)->SetScanStrategyLevel(3);
  W().ActionChooser(2)->SetAction(1);
  ClickNext(0);
  ASSERT_TRUE(testing_support::PumpUntil([] { return !W().Loaded(); }, 3000));

  EXPECT_EQ(env_.Key(L"FirstTimeUsage"), L"0");
  EXPECT_EQ(env_.Key(L"UseKorvantaService"), L"0");
  EXPECT_FALSE(basDefender::Settings().UseKorvantaService);
  // The levels as the options' level page makes them, then the actions.
  EXPECT_EQ(env_.Key(L"RealtimeShieldStrategyLevel"), L"3");
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"3");
  EXPECT_EQ(env_.Key(L"RealtimeShield.3.FoundAction"), L"3");
  EXPECT_EQ(env_.Key(L"SystemScan.3.FoundAction"), L"1");
  EXPECT_EQ(basDefender::SystemScanSettings().ScanStrategyLevel, 3);
  EXPECT_EQ(basDefender::SystemScanSettings().FoundAction, 1);
  EXPECT_EQ(basDefender::Settings().RealtimeShieldStrategyLevel, 3);
  const auto& calls = OptionsStandInCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"frmShield.UpdateScanner"), calls.end());
  // The first scan and the update at start run; the store keeps them in memory till it saves.
  const auto& items = basSchedules::Schedules().Items;
  EXPECT_EQ(items[0].Enabled, 1);
  EXPECT_EQ(items[1].Enabled, 1);
  EXPECT_EQ(items[2].Enabled, 1);
  EXPECT_EQ(items[3].Enabled, 0);
  ASSERT_TRUE(basSchedules::SaveSchedules());
  // The stored file for setup_wizard_win_test.sh to read with kvstore.
  if (const wchar_t* out = _wgetenv(L"KORVANTA_WIZARD_OUT"); out && *out)
    CopyFileW(basSchedules::GetScheduleFilePath().c_str(), out, FALSE);
  basSchedules::Schedules().Items.clear();
  basSchedules::ReadScheduleFile(true);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].Enabled, 1);
  EXPECT_EQ(items[0].Enabled, 1);
  // The places as ticked.
  EXPECT_EQ(created_, (std::vector<std::wstring>{L"快捷方式成功创建在启动菜单",
                                                 L"快捷方式成功创建在桌面"}));
  EXPECT_TRUE(os::FileExists(basDefender::GetStartupShortcutPath()));
  EXPECT_TRUE(os::FileExists(basDefender::GetDesktopShortcutPath()));
  EXPECT_FALSE(os::FileExists(basDefender::GetQuickLaunchShortcutPath()));
  EXPECT_EQ(env_.Key(L"SystemAssociations"), L"0");
}

// "ask" on leaving step 2: No keeps it, back and forward asks again, and
// the count-down left alone takes the advice.
TEST_F(SetupWizardTest, LeavingTheRealtimeStepWithAskAsks) {
  ShowSetupWizardWindow(nullptr);
  ASSERT_TRUE(W().Loaded());
  ClickNext(0);
  ClickNext(IDNO);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].substr(0, 25), L"卫犀建议你当发现威胁时采用隔离。是否需要改为隔离？");
  EXPECT_NE(questions_[0].find(L"秒后自动确定。"), std::wstring::npos);
  EXPECT_EQ(W().Step(), 2);
  EXPECT_EQ(W().RealtimeShieldAction(), 0);
  Click(L"cmdPrevious");
  EXPECT_EQ(Text(L"lblStep"), L"2/3");
  EXPECT_EQ(Text(L"cmdNext"), L"下一步(&N)");
  // Left alone this time: the box closes itself after its 8 seconds (tenths
  // of a second here).
  const uint32_t tick = modMsgBox::SetCountdownTick(100);
  ClickNext(0);
  modMsgBox::SetCountdownTick(tick);
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(W().RealtimeShieldAction(), 3);
  EXPECT_EQ(W().ActionChooser(1)->Action(), 3);
  EXPECT_EQ(Text(L"lblStep"), L"3/3");
}

// A later opening shows the present state; cancelling it writes nothing.
TEST_F(SetupWizardTest, ALaterOpeningShowsThePresentStateAndCancelWritesNothing) {
  AppRunState().FirstTimeUse = false;
  basDefender::Settings().SystemAssociations = true;
  testing_support::WriteAll(basDefender::GetStartupShortcutPath(), std::string("link"));
  // No desktop or quick-launch shortcut, whatever another test's program
  // left in the prefix.
  DeleteFileW(basDefender::GetDesktopShortcutPath().c_str());
  DeleteFileW(basDefender::GetQuickLaunchShortcutPath().c_str());
  env_.SetKey(L"FirstTimeUsage", L"1");
  const auto before = testing_support::ReadAll(env_.file());
  const auto schedules = testing_support::ReadAll(basSchedules::GetScheduleFilePath());
  ShowSetupWizardWindow(nullptr);
  ASSERT_TRUE(W().Loaded());
  EXPECT_TRUE(Ticked(C(L"chkAutoStart")));
  EXPECT_FALSE(Ticked(C(L"chkShortcutDesktop")));
  EXPECT_FALSE(Ticked(C(L"chkShortcutQuickLaunch")));
  EXPECT_TRUE(Ticked(C(L"chkSystemAssociations")));
  EXPECT_FALSE(Ticked(C(L"chkScheduleStartupAutoScanMemory")));  // the first one is off
  EXPECT_FALSE(Ticked(C(L"chkScheduleStartupAutoUpdate")));
  ClickNext(0);
  Click(L"cmdCancel");
  ASSERT_TRUE(testing_support::PumpUntil([] { return !W().Loaded(); }, 3000));
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);
  EXPECT_EQ(testing_support::ReadAll(basSchedules::GetScheduleFilePath()), schedules);
  EXPECT_EQ(env_.Key(L"FirstTimeUsage"), L"1");
  EXPECT_EQ(basSchedules::Schedules().Items[1].Enabled, 0);
  // A new opening starts on step 1 again.
  ShowSetupWizardWindow(nullptr);
  EXPECT_EQ(W().Step(), 0);
  EXPECT_EQ(Text(L"lblStep"), L"1/3");
}

// A first start's wizard cancelled by the user (a real click on "取消") comes
// once more at the next start, and after a second cancel no more.
TEST_F(SetupWizardTest, CancelledAtFirstStartItAsksOnceMore) {
  AppRunState().FirstTimeUse = true;
  env_.SetKey(L"FirstTimeUsage", L"1");
  const wchar_t* const kAfter[] = {L"2", L"0"};
  for (const wchar_t* after : kAfter) {
    SCOPED_TRACE(after[0] == L'2' ? "the first cancel" : "the second cancel");
    ShowSetupWizardWindow(nullptr);
    ASSERT_TRUE(W().Loaded());
    ASSERT_TRUE(xdo::ClickCentre(C(L"cmdCancel")));
    ASSERT_TRUE(testing_support::PumpUntil([] { return !W().Loaded(); }, 5000));
    EXPECT_EQ(env_.Key(L"FirstTimeUsage"), after);
  }
}

// The schedules page, made at the start but never shown, shows the
// schedules the wizard's "完成" (a real click) switched on.
TEST_F(SetupWizardTest, FinishingRefreshesTheSchedulesPageMadeAtTheStart) {
  AppRunState().FirstTimeUse = true;
  basDefender::RealtimeShieldSettings().FoundAction = 3;
  ASSERT_NE(SchedulePage().hwnd(), nullptr);  // made, as the main window makes every page
  ASSERT_FALSE(SchedulePage().IsInitialized());
  controls::ucListView& list = *SchedulePage().List();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.SubItemText(0, frmSchedule::kState), L"停止");
  ShowSetupWizardWindow(nullptr);
  ASSERT_TRUE(W().Loaded());
  for (const wchar_t* name : {L"chkAutoStart", L"chkShortcutDesktop", L"chkShortcutQuickLaunch"})
    SetTicked(C(name), false);  // no shortcut notices
  ClickNext(0);
  ClickNext(0);
  ASSERT_EQ(W().Step(), 2);
  ASSERT_TRUE(xdo::ClickCentre(C(L"cmdNext")));
  ASSERT_TRUE(testing_support::PumpUntil([] { return !W().Loaded(); }, 10000));
  for (int32_t row = 0; row < 4; ++row)
    EXPECT_EQ(list.SubItemText(row, frmSchedule::kState),
              basSchedules::Schedules().Items[static_cast<size_t>(row)].Enabled ? L"运行" : L"停止")
        << row;
  EXPECT_EQ(list.SubItemText(0, frmSchedule::kState), L"运行") << "the update at start";
  EXPECT_EQ(list.SubItemText(1, frmSchedule::kState), L"运行") << "the first scan at start";
  // The page as the user then meets it, shown as the main window shows it
  // (the showing loads nothing): a picture for setup_wizard_win_test.sh to read.
  PageFrame frame(L"Korvanta windows - schedules", MulDiv(860, page_check::Dpi(), 96),
                  MulDiv(560, page_check::Dpi(), 96));
  frame.AddPage(L"frmSchedule", SchedulePage());
  ASSERT_TRUE(frame.ShowPage(L"frmSchedule"));
  ShowWindow(frame.hwnd(), SW_SHOWNOACTIVATE);
  SetWindowPos(frame.hwnd(), HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  testing_support::PumpUntilIdle();
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "schedules-after-wizard"), L"");
  SchedulePage().Unload();
}

// The three steps: texts whole, no overlaps, a picture of each kept.
TEST_F(SetupWizardTest, PageCheckOfTheThreeSteps) {
  AppRunState().FirstTimeUse = true;
  basDefender::RealtimeShieldSettings().FoundAction = 3;
  ShowSetupWizardWindow(nullptr);
  ASSERT_TRUE(W().Loaded());
  SetWindowPos(W().hwnd(), HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE);
  for (int step = 0; step < 3; ++step) {
    testing_support::PumpUntilIdle();
    std::wstring problems;
    for (const std::wstring& p : page_check::Problems(W().hwnd())) problems += p + L"\n";
    EXPECT_EQ(problems, L"") << "step " << step + 1;
    EXPECT_NE(page_check::KeepPicture(W().hwnd(), "setup-wizard-" + std::to_string(step + 1)),
              L"");
    if (step < 2) ClickNext(IDYES);
  }
}

}  // namespace
