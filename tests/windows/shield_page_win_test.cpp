// The protection page hosted in the page frame over a history store written
// by the program's own writer and a recommendation file written by its own
// saver: the nine rows and their data, the highlighted rows, the keys, the
// summary links, the recommendations panel and its click, and "/NoShield".
// What the page asks of other windows is recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "actions/pending_threats.h"
#include "actions/quarantines.h"
#include "actions/threat_collection.h"
#include "controls/buttons/hyperlink_label.h"
#include "controls/frames/collapsible_frame.h"
#include "controls/listview/listview.h"
#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "history_page_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "protection/app_logos.h"
#include "protection/defence_rules.h"
#include "protection/pending_files.h"
#include "protection/shield_controller.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road_test_util.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/realtime_shield_options.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/quarantine/quarantine_rows.h"
#include "windows/shield_page/shield_page.h"
#include "windows/shield_results/protection_windows.h"
#include "windows/shield_results/shield_results.h"
#include "windows/system_changes/frm_system_changes.h"
#include "xdo_input.h"

namespace {

// A window's rectangle in its page's client pixels.
RECT RectIn(HWND window, HWND page) {
  RECT rc{};
  GetWindowRect(window, &rc);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

class ShieldPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectProtectionWindows();  // as the main window's start-up does
    ASSERT_TRUE(store_.Write(history_fixture::SampleEntries()));
    cINI& ini = MainSettingsINI();
    old_path_ = ini.Path();
    old_section_ = ini.Section();
    ini.SetSystem(false);
    ini.SetPath(store_.folder() + L"Korvanta.cfg");
    ini.SetSection(L"Korvanta");
    MainForm().SetHWnd(frame_.hwnd());
    testing_support::MainCalls().clear();
    old_enable_ = basDefender::RealtimeShieldOptions().EnableShield;
    basDefender::RealtimeShieldOptions().EnableShield = 1;
  }
  void TearDown() override {
    if (page_) page_->Unload();
    page_.reset();
    basDefender::RealtimeShieldOptions().EnableShield = old_enable_;
    basDefender::ParseCommandLine(L"");
    MainForm().SetHWnd(nullptr);
    testing_support::MainCalls().clear();
    MainSettingsINI().SetPath(old_path_);
    MainSettingsINI().SetSection(old_section_);
    basAppLogos::SetLogoInfoFilePath(L"");
    basAppLogos::LoadRecommendDB();
  }

  // A page whose requests are recorded; real_protection keeps the
  // controller's own load and unload.
  frmShieldPage& Show(bool real_protection = false) { return ShowIn(frame_, real_protection); }
  frmShieldPage& ShowIn(PageFrame& frame, bool real_protection = false) {
    page_ = std::make_unique<frmShieldPage>(ShieldWindow());
    frmShieldPage::Actions& a = page_->Act();
    a.SetupMonitor = [this](bool start) { calls_.push_back(start ? L"start" : L"stop"); };
    a.PauseResumeMonitor = [this] { calls_.push_back(L"pause"); };
    if (!real_protection) {
      a.LoadProtection = [this] { calls_.push_back(L"load"); };
      a.UnloadProtection = [this] { calls_.push_back(L"unload"); };
    }
    if (!real_windows_) {
      a.ShowSystemChanges = [this] { calls_.push_back(L"changes"); };
      a.ShowShieldResults = [this] { calls_.push_back(L"results"); };
      a.ShowDefenceWindow = [this] { calls_.push_back(L"defences"); };
    }
    a.ShieldThreats = [] { return int32_t{6}; };
    a.ShowPendingThreats = [this](bool parent) { calls_.push_back(parent ? L"pending owned" : L"pending"); };
    a.ShowInformation = [this](const std::wstring& text) { calls_.push_back(L"info " + text); };
    a.OpenAddress = [this](const std::wstring& url) { calls_.push_back(L"open " + url); };
    a.QuarantineCount = [this] { return quarantined_; };
    a.PendingThreats = [this] { return pending_; };
    a.PendingDefences = [this] { return defences_; };
    a.SystemChanges = [] { return int32_t{4}; };
    a.RecommendFile = [this] { return store_.folder() + L"KorvantaInfo.dat"; };
    frame.AddPage(L"frmShield", *page_);
    EXPECT_TRUE(frame.ShowPage(L"frmShield"));
    ShowWindow(frame.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
    return *page_;
  }
  std::vector<std::wstring> Row(int32_t row) {
    std::vector<std::wstring> cells;
    for (int c = 0; c < 4; ++c) cells.push_back(page_->Objects()->SubItemText(row, c));
    return cells;
  }
  // A key pressed in the list as the message loop delivers it, Ctrl held or not.
  void Press(WPARAM key, bool ctrl) {
    // The page reads Ctrl from the keyboard itself: a real Ctrl press.
    const auto ctrl_key = [](DWORD flags) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = VK_CONTROL;
      input.ki.dwFlags = flags;
      SendInput(1, &input, sizeof(input));
    };
    if (ctrl) {
      ctrl_key(0);
      frame_.PumpUntil([] { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }, 3000);
    }
    PostMessageW(page_->Objects()->ListHwnd(), WM_KEYDOWN, key, 1);
    // Through the frame's loop, which hands the page its keys first.
    frame_.PumpUntil([] { return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0; });
    if (ctrl) {
      ctrl_key(KEYEVENTF_KEYUP);
      frame_.PumpUntil([] { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) == 0; }, 3000);
    }
  }
  bool Pump(const std::function<bool()>& done) { return frame_.PumpUntil(done); }
  // A link reacts to a press after the pointer came over it.
  void ClickLink(controls::ucHyperLink& link) {
    const auto post = [&](UINT msg, WPARAM keys, int x) {
      PostMessageW(link.TextHwnd(), msg, keys, MAKELPARAM(x, 5));
      testing_support::PumpUntilIdle();
    };
    post(WM_MOUSEMOVE, 0, 5);
    if (!link.Hover()) post(WM_MOUSEMOVE, 0, 6);
    post(WM_LBUTTONDOWN, MK_LBUTTON, 5);
    post(WM_LBUTTONUP, 0, 5);
  }
  // Loads the test database and sets the heuristic's rules of the version
  // and date; the bytes of a behaviour-defence rule file of its version.
  std::vector<uint8_t> LoadDatabaseAndRules(const std::wstring& heuristic_version,
                                            const std::wstring& heuristic_date,
                                            const std::wstring& defence_version) {
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    HeuristicRuleSet heuristic;
    heuristic.Title = basProvocativeHeuristic::kRuleTitle;
    heuristic.Version = heuristic_version;
    heuristic.UpdateDate = heuristic_date;
    basProvocativeHeuristic::SetRules(heuristic);
    DefenceRuleFileRecord defence;
    defence.Version = defence_version;
    defence.Rules.push_back({1, {{basProvocativeDefence::EncipherPattern(L"C:\\Guard\\"), 0}}, 2});
    defence.RuleCount = 1;
    return basProvocativeDefence::SerializeRuleFile(defence);
  }

  history_fixture::Store store_;
  PageFrame frame_{L"Korvanta windows - protection", 900, 640};
  std::unique_ptr<frmShieldPage> page_;
  std::vector<std::wstring> calls_;
  int32_t quarantined_ = 2, pending_ = 0, defences_ = 0;
  int32_t old_enable_ = 0;
  bool real_windows_ = false;  // the results, changes and defence windows themselves
  std::wstring old_path_, old_section_;
};

// A file protection quarantines while the quarantine page is open shows
// there at once, with the list's count: the event the protection queue
// raises after its action reloads the page, not only the protection row.
TEST_F(ShieldPageTest, AQuarantineByProtectionShowsOnTheOpenQuarantinePage) {
  frmShieldPage& page = Show();
  basQuarantines::ResetQuarantines();
  PageFrame quarantine{L"Korvanta windows - quarantine", 900, 480};
  quarantine.AddPage(L"frmQuarantine", QuarantinePage());
  ASSERT_TRUE(quarantine.ShowPage(L"frmQuarantine"));
  controls::ucListView& list = *QuarantinePage().List();
  ASSERT_EQ(list.Count(), 0);

  // The queue's automatic action, then the event it raises for it.
  const std::wstring file = store_.folder() + L"实时威胁.exe";
  testing_support::WriteAll(file, std::string("MZ protection found this"));
  std::wstring result;
  ASSERT_TRUE(basQuarantines::QuarantineFile(file, L"Trojan.Sample", 3, 0,
                                             L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 2, 24, 0,
                                             file, 0, 1, false, result))
      << text::ToUtf8(result);
  MakeShieldQueueHost(page.Shield())->QuarantineChanged();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.SubItemText(0, quarantine_page::kColFile), file);
  EXPECT_EQ(list.ColumnText(quarantine_page::kColFile), L"文件 (共1)");
  QuarantinePage().Unload();
  basQuarantines::ResetQuarantines();
}

TEST_F(ShieldPageTest, NineRowsWithTheirData) {
  frmShieldPage& page = Show();
  EXPECT_EQ(calls_, std::vector<std::wstring>{L"load"});
  controls::ucListView& list = *page.Objects();
  ASSERT_EQ(list.Count(), 9);
  const wchar_t* names[] = {L"主程序", L"扫描引擎", L"威胁数据库", L"启发数据库", L"不良网站数据库",
                            L"威胁", L"未处理威胁", L"隔离区", L"实时保护"};
  const wchar_t* operations[] = {L"单击更新", L"单击更新", L"单击更新", L"单击更新", L"单击更新",
                                 L"单击历史", L"单击处理", L"单击隔离区", L"单击设置"};
  for (int32_t row = 0; row < 9; ++row) {
    EXPECT_EQ(list.ItemText(row), names[row]);
    EXPECT_EQ(list.SubItemText(row, 3), operations[row]);
  }
  EXPECT_EQ(list.ColumnText(0), L"名称");
  EXPECT_EQ(list.ColumnText(3), L"操作");
  EXPECT_EQ(list.ItemIndent(2), 2);
  EXPECT_EQ(list.ItemIcon(1), 5);
  // The program's version (the test program has none).
  EXPECT_EQ(list.SubItemText(0, 1), basHelper::GetVersionText());
  EXPECT_EQ(list.SubItemText(0, 2).rfind(L"最后更新:", 0), 0u);
  // The history's scans: two, of two and one threats, each threat cleaned
  // (not the 10 and 9 objects they scanned).
  EXPECT_EQ(Row(5), (std::vector<std::wstring>{L"威胁", L"扫描2次,3威胁,3清除",
                                               L"最后扫描:2008-6-10 10:00:09", L"单击历史"}));
  EXPECT_EQ(Row(6)[1], L"0");
  EXPECT_EQ(Row(6)[2], L"无威胁");
  EXPECT_EQ(Row(7)[1], L"2");
  EXPECT_EQ(Row(7)[2], L"存在被隔离的威胁");
  EXPECT_EQ(Row(8)[1], L"0");
  EXPECT_EQ(page_check::TextOf(page.CounterBox(frmShieldPage::kChangesLink)), L"4");
  EXPECT_EQ(page.Title(), ShieldWindow().Look().Title);
  EXPECT_FALSE(IsWindowVisible(page.LoadingPanel()));
  // A change of the count shows at the next update.
  pending_ = 3;
  page.UpdatePendingInfo();
  EXPECT_EQ(Row(6)[2], L"存在未处理威胁");
}

TEST_F(ShieldPageTest, CountedRowsAreBlueOnWhite) {
  frmShieldPage& page = Show();
  pending_ = 0;
  quarantined_ = 5;
  page.UpdatePendingInfo();
  page.UpdateQuarantineCount();
  struct Seen {
    uint32_t back = 0, fore = 0;
    bool apply = false;
  };
  std::map<int32_t, Seen> seen;
  auto link = page.Objects()->OnSubItemPrePaint.Subscribe(
      [&](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
        seen[item] = {back, fore, apply};
      });
  InvalidateRect(page.Objects()->ListHwnd(), nullptr, TRUE);
  UpdateWindow(page.Objects()->ListHwnd());
  testing_support::PumpUntilIdle();
  ASSERT_TRUE(seen.count(7)) << "the list did not paint its rows";
  EXPECT_TRUE(seen[7].apply);
  EXPECT_EQ(seen[7].fore, static_cast<uint32_t>(RGB(0, 0, 250)));
  EXPECT_EQ(seen[7].back, static_cast<uint32_t>(RGB(255, 255, 255)));
  EXPECT_FALSE(seen[6].apply) << "no unhandled threats";
  EXPECT_FALSE(seen[5].apply);
}

TEST_F(ShieldPageTest, KeysAndLinks) {
  frmShieldPage& page = Show();
  calls_.clear();
  Press('S', true);
  Press('S', false);
  Press('E', true);
  Press('P', true);
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"start", L"stop", L"pause"}))
      << "Ctrl+S starts, plain S does nothing, Ctrl+E stops, Ctrl+P pauses";
  calls_.clear();
  Press('G', false);
  Press('B', false);
  defences_ = 1;
  Press('B', true);
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"changes", L"info 目前没有未处理的可疑行为。",
                                               L"defences"}));
  // T and the results link each bring up the results window.
  calls_.clear();
  Press('T', false);
  ClickLink(*page.SummaryLink(frmShieldPage::kThreatsLink));
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"results", L"results"}));
  EXPECT_EQ(page_check::TextOf(page.CounterBox(frmShieldPage::kThreatsLink)), L"6");
  // Rows open their windows: 6 the pending threats (owned), 8 the options.
  int32_t row = frmShieldPage::kRowPending;
  page.Objects()->ItemClick.Raise(row);
  row = frmShieldPage::kRowShield;
  page.Objects()->ItemClick.Raise(row);
  EXPECT_EQ(calls_.back(), L"pending owned");
  const auto& main_calls = testing_support::MainCalls();
  EXPECT_NE(std::find(main_calls.begin(), main_calls.end(),
                      L"ShowOptionSettings frmShieldSettings"),
            main_calls.end());
}

TEST_F(ShieldPageTest, RecommendationsPanelAndItsClick) {
  basAppLogos::SetLogoInfoFilePath(store_.folder() + L"KorvantaInfo.dat");
  auto logo = std::make_shared<cAppLogo>();
  logo->Description = L"推荐一";
  logo->GotoURL = L"http://example.com/one";
  logo->LocalFile = testing_support::SourcePath("resources\\pictures\\main_110.ico");
  basAppLogos::SaveRecommendDB({logo}, true);
  const struct {
    const wchar_t* state;
    bool visible, expanded;
  } cases[] = {{L"7", true, true}, {L"1", true, false}, {L"0", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << static_cast<char>(c.state[0]));
    MainSettingsINI().SetKey(L"RecommendationsState");
    MainSettingsINI().SetValue(c.state);
    PageFrame frame(L"Korvanta windows - protection state", 700, 480);
    frmShieldPage& page = ShowIn(frame);
    EXPECT_EQ(page.Recommendations()->Visible(), c.visible);
    EXPECT_EQ(page.Recommendations()->Expanded(), c.expanded);
    EXPECT_EQ(page.LogoCount(), 1);
    page_.reset();
  }
  // A click on the panel's header collapses it and keeps the state.
  MainSettingsINI().SetKey(L"RecommendationsState");
  MainSettingsINI().SetValue(L"2");
  frmShieldPage& page = Show();
  ASSERT_TRUE(page.Recommendations()->Expanded());
  // A click on the header, after the move that finds its zone.
  const auto click_header = [&] {
    HWND header = page.Recommendations()->Header().hwnd();
    PostMessageW(header, WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
    testing_support::PostClick(header, 20, 5);
  };
  const RECT expanded = RectIn(page.Recommendations()->hwnd(), page.hwnd());
  click_header();
  EXPECT_TRUE(Pump([&] { return !page.Recommendations()->Expanded(); }));
  testing_support::PumpUntilIdle();
  EXPECT_EQ(frmShieldPage::RecommendationsStateSetting(), 1);
  // The collapsed panel stays at the bottom; the list grows into its room.
  const RECT collapsed = RectIn(page.Recommendations()->hwnd(), page.hwnd());
  EXPECT_EQ(collapsed.bottom, expanded.bottom);
  EXPECT_GT(collapsed.top, expanded.top);
  click_header();
  EXPECT_TRUE(Pump([&] { return page.Recommendations()->Expanded(); }));
  testing_support::PumpUntilIdle();
  EXPECT_EQ(frmShieldPage::RecommendationsStateSetting(), 2);
  calls_.clear();
  testing_support::PostClick(page.Logo(0)->hwnd(), 5, 5);
  EXPECT_TRUE(Pump([&] { return !calls_.empty(); }));
  EXPECT_EQ(calls_, std::vector<std::wstring>{L"open http://example.com/one"});
}

// With the test database loaded: row 2 sums the groups, row 3 carries the
// heuristic's and the behaviour defence's rule versions and the former's date.
TEST_F(ShieldPageTest, DatabaseRowsShowTheDatabaseAndTheRuleFiles) {
  struct Restore {
    ~Restore() {
      basProvocativeHeuristic::SetRules({});
      basProvocativeDefence::LoadDefenceRulesFrom({});
      sctest::ResetEngineState();
    }
  } restore;
  const std::vector<uint8_t> rules =
      LoadDatabaseAndRules(L"5.4.3", L"2026-11-30 08:15:00", L"9.8.7");
  ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
  ASSERT_TRUE(basProvocativeDefence::LoadDefenceRulesFrom(rules));
  Show();
  EXPECT_EQ(Row(3), (std::vector<std::wstring>{L"启发数据库", L"5.4.3/9.8.7", L"最后更新:2026-11-30 08:15:00",
                                               L"单击更新"}));
  const std::wstring sums = Row(2)[1];
  const size_t slash = sums.find(L'/');
  ASSERT_NE(slash, std::wstring::npos) << sums;
  EXPECT_GT(std::wcstol(sums.c_str(), nullptr, 10), 0) << sums;
  EXPECT_LT(slash + 1, sums.size()) << "the version follows the sum";
  EXPECT_GT(Row(2)[2].size(), std::wstring(L"最后更新:").size()) << Row(2)[2];
  page_->Unload();
  page_.reset();
}

// The rule row is whole from the page's first showing: the behaviour
// defence's rules are read from their file then, not first when protection
// loads them.
TEST_F(ShieldPageTest, TheRuleRowShowsBothRuleVersionsAtTheFirstShowing) {
  struct Restore {
    ~Restore() {
      basProvocativeHeuristic::SetRules({});
      basProvocativeDefence::ForgetDefenceRules();
      sctest::ResetEngineState();
    }
  } restore;
  const std::vector<uint8_t> file = LoadDatabaseAndRules(L"1.0.0", L"", L"2.3.4");
  ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
  testing_support::WriteAll(basProvocativeDefence::GetRuleFilePath(), file);
  basProvocativeDefence::ForgetDefenceRules();
  Show();
  EXPECT_EQ(calls_, std::vector<std::wstring>{L"load"}) << "protection's own load is not run";
  EXPECT_EQ(Row(3)[1], L"1.0.0/2.3.4");
  page_->Unload();
  page_.reset();
}

// Each counter and the status line show their picture at their left.
TEST_F(ShieldPageTest, CountersHaveTheirPictures) {
  frmShieldPage& page = Show();
  for (int32_t i = 0; i < 4; ++i) {
    HWND image = page.CounterImage(i);
    ASSERT_NE(image, nullptr) << i;
    EXPECT_TRUE(IsWindowVisible(image)) << i;
    EXPECT_NE(SendMessageW(image, STM_GETICON, 0, 0), 0) << i;
    HWND beside = i < 3 ? page.SummaryLink(static_cast<frmShieldPage::Link>(i))->hwnd()
                        : page.MonitorBox();
    const RECT picture = RectIn(image, page.hwnd()), text = RectIn(beside, page.hwnd());
    EXPECT_LE(picture.right, text.left) << i;
    EXPECT_LT(picture.top, text.bottom) << i;
    EXPECT_GT(picture.bottom, text.top) << i;
  }
}

// T, G and B bring up the real results, system-changes and behaviour-defence
// windows; a second press shows the same window again, no second one.
TEST_F(ShieldPageTest, TGAndBEachBringUpOneWindow) {
  real_windows_ = true;
  defences_ = 1;
  Show();
  struct Key {
    WPARAM key;
    std::function<HWND()> window;
    std::function<void()> unload;
  } keys[] = {
      {'T', [] { return ShieldResultsWindow().hWnd(); }, [] { ShieldResultsWindow().Unload(); }},
      {'G', [] { return SystemChangesWindow().hWnd(); }, [] { SystemChangesWindow().Unload(); }},
      {'B', [] { return ProvocativeDefenceWindow().hWnd(); }, [] { ProvocativeDefenceWindow().Unload(); }},
  };
  for (const Key& k : keys) {
    Press(k.key, false);
    ASSERT_TRUE(Pump([&] { return k.window() && IsWindowVisible(k.window()); })) << char(k.key);
    const HWND first = k.window();
    wchar_t cls[128] = {};
    GetClassNameW(first, cls, 128);
    ShowWindow(first, SW_HIDE);
    Press(k.key, false);
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(first); })) << char(k.key);
    EXPECT_EQ(k.window(), first) << char(k.key);
    int visible = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr))
      visible += IsWindowVisible(w) ? 1 : 0;
    EXPECT_EQ(visible, 1) << char(k.key);
    k.unload();
  }
}

// The page as the user sees it, for the OCR script (kept under KORVANTA_BUILD).
TEST_F(ShieldPageTest, Picture) {
  auto logo = std::make_shared<cAppLogo>();
  logo->Description = L"推荐";
  logo->LocalFile = testing_support::SourcePath("resources\\pictures\\main_110.ico");
  basAppLogos::SetLogoInfoFilePath(store_.folder() + L"KorvantaInfo.dat");
  basAppLogos::SaveRecommendDB({logo}, true);
  quarantined_ = 1;
  frmShieldPage& page = Show();
  ShieldWindow().SetShieldInfo();
  ShieldWindow().SetStatusText(L"(实时保护停止了)");
  testing_support::PumpUntilIdle();
  EXPECT_EQ(page_check::TextOf(page.MonitorBox()), L"(实时保护停止了)");
  page_check::KeepPicture(frame_.hwnd(), "shield-page");
  // The description alone: OCR reads a wrapped line badly beside the shield.
  page_check::KeepPicture(page.Description(), "shield-page-description");
}

// Made smaller, the page shows what a page made at that size shows: no
// text of the description drawn at its old width, no frame border where the
// frame was.
TEST_F(ShieldPageTest, AfterAResizeThePageIsDrawnAsANewOne) {
  frmShieldPage& page = Show();
  SetWindowPos(frame_.hwnd(), nullptr, 0, 0, 600, 520, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(frame_.Area(), nullptr, 0, 0, 600, 520, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(frame_.ShowPage(L"frmShield"));  // the host's resize: ResizeFormEx
  testing_support::PumpUntilIdle();
  const testing_support::Dib resized = testing_support::PeekClient(page.hwnd());
  PageFrame fresh_frame(L"Korvanta windows - protection fresh", 600, 520);
  frmShieldPage fresh(ShieldWindow());
  fresh.Act() = page.Act();
  fresh_frame.AddPage(L"frmShield", fresh);
  ASSERT_TRUE(fresh_frame.ShowPage(L"frmShield"));
  ShowWindow(fresh_frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  const testing_support::Dib made = testing_support::PeekClient(fresh.hwnd());
  ASSERT_EQ(resized.width, made.width);
  ASSERT_EQ(resized.height, made.height);
  // The upper part: the header, the description and the summary frame.
  RECT frame_rect{};
  GetWindowRect(page.MonitorBox(), &frame_rect);
  MapWindowPoints(nullptr, page.hwnd(), reinterpret_cast<POINT*>(&frame_rect), 2);
  int differing = 0;
  for (int y = 0; y < std::min(made.height, static_cast<int>(frame_rect.top)); ++y)
    for (int x = 0; x < made.width; ++x) differing += resized.At(x, y) != made.At(x, y);
  EXPECT_EQ(differing, 0) << "pixels left over from the larger page";
  page_check::KeepPicture(frame_.hwnd(), "shield-page-resized");
  fresh.Unload();
}

// Without a recommendation file the panel says so, in the grey of its scheme 0.
TEST_F(ShieldPageTest, WithoutRecommendationsThePanelSaysSo) {
  frmShieldPage& page = Show();
  ASSERT_EQ(page.LogoCount(), 0);
  EXPECT_EQ(page.Recommendations()->COLORSCHEME(), 0);
  HWND label = nullptr;
  for (HWND c = GetWindow(page.Recommendations()->hwnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (controls::ControlName(c) == L"lblNoRecommendations") label = c;
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(IsWindowVisible(label));
  page_check::KeepPicture(frame_.hwnd(), "shield-page-no-recommendations");
}

TEST_F(ShieldPageTest, NoShieldStartsNoMonitor) {
  basDefender::ParseCommandLine(L"/NoShield");
  frmShieldPage& page = Show(true);
  EXPECT_FALSE(ShieldWindow().HasMonitor());
  EXPECT_EQ(page.Objects()->SubItemText(frmShieldPage::kRowShield, 2).rfind(L"停止 ", 0), 0u)
      << "the switch is on, but nothing runs";
  EXPECT_EQ(page.Title(), L"实时保护:停止了");
}

// The main window leaves the protection server's start to after it shows:
// until the server confirms the monitor, the page says it is starting (with
// nothing of the server asked yet), not that protection stopped; with
// protection switched off, or "/NoShield" or "/SafeMode" given, nothing is
// going to start and the page says so.
TEST_F(ShieldPageTest, ALeftForLaterStartReadsStartingNotStopped) {
  struct Case {
    const wchar_t* switches;
    int16_t enable;
    const wchar_t* title;
  } cases[] = {{L"", 1, L"实时保护:正在启动"},
               {L"", 0, L"实时保护:停止了"},
               {L"/NoShield", 1, L"实时保护:停止了"},
               {L"/SafeMode", 1, L"实时保护:停止了"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(std::wstring(c.switches) + L" " + std::to_wstring(c.enable)));
    basDefender::ParseCommandLine(c.switches);
    basDefender::RealtimeShieldOptions().EnableShield = c.enable;
    ShieldWindow().SetDeferServerStart(true);
    frmShieldPage& page = Show(true);
    EXPECT_FALSE(ShieldWindow().HasMonitor()) << "the server was asked during the load";
    EXPECT_EQ(page.Title(), c.title);
    const bool starting = c.title == std::wstring(L"实时保护:正在启动");
    EXPECT_EQ(ShieldWindow().Starting(), starting);
    // The protection row's state says the same.
    EXPECT_EQ(page.Objects()->SubItemText(frmShieldPage::kRowShield, 2).rfind(starting ? L"正在启动 " : L"停止 ", 0),
              0u);
    page_->Unload();
    page_.reset();
    // An unload before the start leaves nothing starting.
    EXPECT_FALSE(ShieldWindow().Starting());
    ShieldWindow().SetDeferServerStart(false);
  }
}

// While the page says protection is starting (the main window leaves the
// server to after it shows), the stop picture is lit and a click on it is
// carried out: the page says stopped and offers the start again.
TEST_F(ShieldPageTest, AStopClickedWhileProtectionStartsIsCarriedOut) {
  basDefender::ParseCommandLine(L"");
  ShieldWindow().SetDeferServerStart(true);
  frmShieldPage& page = Show(true);
  page.Act().SetupMonitor = [](bool start) { ShieldWindow().SetupMonitor(start); };
  ASSERT_EQ(page.Title(), L"实时保护:正在启动");
  ASSERT_TRUE(page.CommandEnabled(frmShieldPage::kStop));
  EXPECT_FALSE(page.CommandEnabled(frmShieldPage::kStart));
  ASSERT_TRUE(xdo::ClickCentre(page.CommandPicture(frmShieldPage::kStop)));
  EXPECT_TRUE(Pump([&] { return page.Title() == L"实时保护:停止了"; }))
      << "the click left the page at " << text::ToUtf8(page.Title());
  EXPECT_FALSE(ShieldWindow().Starting());
  EXPECT_EQ(page.Objects()->SubItemText(frmShieldPage::kRowShield, 2).rfind(L"停止 ", 0), 0u);
  EXPECT_TRUE(page.CommandEnabled(frmShieldPage::kStart));
  EXPECT_FALSE(page.CommandEnabled(frmShieldPage::kStop));
  page_->Unload();
  page_.reset();
  ShieldWindow().SetDeferServerStart(false);
}

// Reports that the full pending-file queue could not take: the protection
// row says that changes were lost, how many, and that a scan is due.
TEST_F(ShieldPageTest, TheProtectionRowSaysWhenChangesWereLost) {
  ShieldWindow().SetDeferServerStart(true);
  frmShieldPage& page = Show(true);
  const int32_t old_max = basDefender::Settings().ShieldQueueMax;
  basDefender::Settings().ShieldQueueMax = 2;
  // No system scan was stopped: the queue runs.
  AppRunState().ScanCancelFlag = false;
  AppRunState().DatabaseReloadBusy = false;
  auto row = [&] { return page.Objects()->SubItemText(frmShieldPage::kRowShield, 2); };
  EXPECT_EQ(row().find(L"丢失"), std::wstring::npos);
  // Reported one after the other, before the queue's run comes round.
  for (int i = 0; i < 5; ++i)
    ShieldWindow().PendingFiles().m_ucmSystemMonitor_FileSystemChanged(
        L"C:\\kvlost" + std::to_wstring(i) + L".txt", 1);
  testing_support::PumpUntilIdle();
  // The page's redraw lets messages in, so the queue's run may come between
  // the reports: at least the third was lost.
  const int64_t lost = ShieldWindow().PendingFiles().ChangesLost();
  EXPECT_GE(lost, 1);
  EXPECT_TRUE(row().ends_with(L"；变更记录已丢失 " + std::to_wstring(lost) + L" 条，请扫描系统"))
      << text::ToUtf8(row());
  basDefender::Settings().ShieldQueueMax = old_max;
  page_->Unload();
  page_.reset();
  ShieldWindow().SetDeferServerStart(false);
}

// Threats an earlier run left unhandled are read when the page loads (the
// pending-threat window lists them when first shown) and kept again when it
// unloads, unless the user switched that off.
TEST_F(ShieldPageTest, PendingThreatsAreReadAtLoadAndKeptAtUnload) {
  auto& records = basPendingThreats::PendingThreats().Items;
  records.clear();
  for (const wchar_t* file : {L"C:\\下载\\一.exe", L"D:\\游戏\\二.exe"}) {
    PendingThreatRecord r;
    r.File = r.FullFileInfo = file;
    r.ThreatName = L"Trojan.Agent.kx";
    r.FileType = 2;
    r.Index = 7;
    r.ScanContent = 7;
    records.push_back(r);
  }
  ASSERT_TRUE(basPendingThreats::SavePendingThreats());
  records.clear();
  basCoreEngine::ResetFoundThreats();
  const std::wstring file = basPendingThreats::GetPendingThreatFilePath();
  const bool keep = basDefender::Settings().SaveScanResults;
  PendingThreatsWindow().Unload();

  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "kept" : "not kept");
    Show();
    EXPECT_FALSE(PendingThreatsWindow().Loaded()) << "the window was made before its first showing";
    EXPECT_TRUE(PendingThreatsWindow().FillRequested());
    EXPECT_EQ(basCoreEngine::FoundThreats().Count(), 2);
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    basDefender::Settings().SaveScanResults = save;
    page_->Unload();
    page_.reset();
    if (save) {
      basPendingThreats::LoadPendingThreats();
      EXPECT_EQ(records.size(), 2u);
    } else {
      EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    }
  }
  basDefender::Settings().SaveScanResults = keep;
  PendingThreatsWindow().Unload();
  basCoreEngine::ResetFoundThreats();
  records.clear();
}

}  // namespace
