// The system-scan page's run with the real engine over the scanner's test
// database: a ticked folder with a Chinese name scanned to its findings and
// its summary, the scan-state file read back by Wine's own profile reader
// while the scanner reports from inside an archive and after the run, the
// stop command clicked on the toolbar during a folder walk (finished once, a
// second start refused; clicked as the run starts, before its phases), the
// start checks, the error stop, the after-scan actions over a recording
// power platform, the memory phase and the tray icon's blink. The test
// reaches a running run through the page's scanner's events and through the
// run's message turns (scan_run_turns.h).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "actions/history_store.h"
#include "foundation/store_files.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "controls/edit/key_filter.h"
#include "detection/user_threat_list.h"
#include "fake_shutdown_platform.h"
#include "foundation/file_search.h"
#include "foundation/message_step.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/shutdown.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "page_frame.h"
#include "scan_run_turns.h"
#include "scanner/road/threat_scanner.h"
#include "scanner/road_test_util.h"
#include "shown_report.h"
#include "tree_clicks.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/about/frm_about.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/schedule_runner_win.h"
#include "windows/main/scan_run_state.h"
#include "windows/message_box_answers.h"
#include "windows/scan_names.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"
#include "windows/targets/scan_target_tree.h"
#include "xdo_input.h"

namespace {

bool StartsWith(const std::wstring& s, const std::wstring& head) {
  return s.compare(0, head.size(), head) == 0;
}
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A real click on a button of the page's toolbar (its command number).
bool ClickCommand(frmSystemScan& page, int32_t command) {
  HWND bar = page.tbCommands.ToolbarWindow();
  RECT button{};
  SendMessageW(bar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&button));
  return xdo::Click(bar, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
}

// The page the main window shows first (the protection page's place): a
// blank window. Shown, it gives the window's page area its size, which the
// pages shown later are laid out at.
class BlankPage final : public HostedPage {
 public:
  ~BlankPage() override { Unload(); }
  HWND hwnd() override {
    if (!hwnd_)
      hwnd_ = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    return hwnd_;
  }
  void ResizeFormEx(float, float) override {}
  void KeyDown(int16_t&, int16_t) override {}
  void Unload() override {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    initialized_ = false;
  }

 private:
  HWND hwnd_ = nullptr;
};

// What the run asked: every box's text, answered as the test says.
struct Answers {
  std::vector<std::wstring> texts, timed;
  int32_t answer = IDOK, timed_answer = 0;
  FakeShutdownPlatform power;
};

class SystemScanRunTest : public testing::Test {
 protected:
  SystemScanRunTest() {
    basDefender::OpenSettingsFiles();
    basShortcuts::CreateDefaultShortcuts();
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    // The full level: archives opened, sub-folders walked.
    basDefender::Settings().SystemScanStrategyLevel = 3;
    basCoreEngine::ApplyScanLevelPreset(basDefender::SystemScanSettings(), 0, 3);
    basDefender::SystemScanSettings().Recursive = -1;
    basDefender::SystemScanSettings().FoundAction = 0;
    basDefender::Settings().ContineAtError = true;
    // The history and the stores follow this test's folders, not an earlier test's.
    basHistories::ResetHistories();
    basStoreFiles::Reset();
    testing_support::MainCalls().clear();
    SystemScanServices& calls = SystemScanCalls();
    calls.Ask = [this](HWND, const std::wstring& text, UINT) {
      answers_.texts.push_back(text);
      return answers_.answer;
    };
    calls.AskTimed = [this](HWND, const std::wstring& text, const std::wstring& title, int32_t) {
      answers_.timed.push_back(title + L"|" + text);
      return answers_.timed_answer;
    };
    calls.MakeShutdown = [this] { return std::make_unique<cSystemShutdown>(answers_.power); };
    OleInitialize(nullptr);
    frame_.AddPage(L"frmSystemScan", page_);
    EXPECT_TRUE(frame_.ShowPage(L"frmSystemScan"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
    // The run's folder: the threat bare and zipped, and a clean file.
    targets_ = folder_.path() + L"扫描测试\\";
    os::MakeFolders(targets_);
    for (const wchar_t* name : {L"evil.exe", L"evil.zip", L"clean.txt"})
      sctest::CopyFile(sctest::FixtureFile(std::wstring(L"system_scan_files\\") + name),
                       targets_ + name);
  }
  ~SystemScanRunTest() override {
    page_.Unload();
    OleUninitialize();
    ResetSystemScanCalls();
    SetSystemScanCancelled(false);
    MainForm().SetInSysTray(false);
  }

  // The main window's frame around the program's own system-scan page (a
  // blank protection page beside it), for runs started from the main
  // window; the guard unloads both. The fixture's own page is hidden.
  struct MainFrameGuard {
    ~MainFrameGuard() {
      UnloadSystemScanPage();
      MainForm().UnloadFrame();
    }
  };
  bool LoadMainFrame() {
    static const std::vector<MainPage> pages = {
        {L"frmShield", [] { return std::unique_ptr<IHostedPage>(std::make_unique<BlankPage>()); }},
        {L"frmSystemScan", [] { return MakeSystemScanPage(); }}};
    if (!MainForm().LoadFrame(&pages)) return false;
    ShowWindow(frame_.hwnd(), SW_HIDE);
    return true;
  }

  // The folder ticked alone in the tree, as a drop ticks it.
  void TickTargets() {
    page_.DropTargets({targets_});
    ASSERT_EQ(basDefender::GetTargets(page_.fvTargets, true), targets_);
  }
  std::vector<std::wstring> Logs() const {
    std::vector<std::wstring> logs;
    for (int32_t i = 0; i < page_.srScanResult.lvLogs.Count(); ++i)
      logs.push_back(page_.srScanResult.lvLogs.SubItemText(i, 1));
    return logs;
  }
  size_t LogsStartingWith(const std::wstring& head) const {
    const auto logs = Logs();
    return static_cast<size_t>(std::count_if(logs.begin(), logs.end(), [&](const std::wstring& l) {
      return StartsWith(l, head);
    }));
  }
  std::vector<std::wstring> Threats() const {
    std::vector<std::wstring> names;
    for (int32_t i = 0; i < page_.srScanResult.TotalThreats(); ++i)
      names.push_back(page_.srScanResult.lvScanResults.SubItemText(i, scan_result::kColThreat));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::wstring LastScanFile() const {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"KorvantaScan", L"LastScanFile", L"(none)", value, 1024,
                             basDefender::GetScanStateFilePath().c_str());
    return value;
  }
  std::wstring Line() const {
    wchar_t text[2048] = {};
    GetWindowTextW(page_.ProgressLine(), text, 2048);
    return text;
  }

  sctest::EngineFolder folder_;
  Answers answers_;
  PageFrame frame_{L"Korvanta windows - system scan run", 900, 560};
  frmSystemScan page_;
  std::wstring targets_;
};

TEST_F(SystemScanRunTest, ATickedFolderIsScannedToItsFindingsSummaryHistoryAndReport) {
  TickTargets();
  // What the scan-state file and the line say while the scanner reports
  // from inside the archive (its entries, "<archive>-><entry>").
  const std::wstring archive = targets_ + L"evil.zip";
  std::vector<std::wstring> during;
  std::wstring line_during;
  ASSERT_NE(page_.ThreatScanner(), nullptr);
  auto inside = page_.ThreatScanner()->Progress.Subscribe(
      [&](const std::wstring& file, int32_t, int32_t, int32_t, const std::wstring&, bool, bool&) {
        if (!StartsWith(file, archive + L"->")) return;
        during.push_back(LastScanFile());
        // The line names the object being scanned, by the progress timer at the latest.
        if (line_during.empty())
          testing_support::PumpUntil(
              [&] { return (line_during = Line()).find(L"evil.zip") != std::wstring::npos; }, 3000);
      });
  report_test::CloseReport();
  page_.ScanOrStop();
  ASSERT_FALSE(during.empty()) << "the scanner said nothing from inside the archive";
  for (const std::wstring& named : during) EXPECT_EQ(named, archive);
  EXPECT_NE(line_during.find(L"evil.zip"), std::wstring::npos) << text::ToUtf8(line_during);

  // The threat bare and inside the archive; the clean file gives nothing.
  EXPECT_EQ(Threats(), (std::vector<std::wstring>{L"Test.MD5.Evil", L"Test.MD5.Evil"}));
  const std::wstring summary = Line();
  EXPECT_TRUE(StartsWith(summary, L"扫描完成：自定义目标，耗时：")) << summary;
  EXPECT_TRUE(EndsWith(summary, L"个文件，2个威胁")) << summary;
  EXPECT_EQ(LogsStartingWith(L"扫描完成：自定义目标，耗时："), 1u);
  EXPECT_EQ(LogsStartingWith(L"开始扫描：自定义目标"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描结束:自定义目标");
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().ThreatCount, 2);
  EXPECT_TRUE(report_test::TakeReport()) << "the run's report did not open";
  // The statistics cells, held back during the run, show its final counts.
  const auto& totals = page_.srScanResult.TotalScanStatistics();
  for (int row : {0, 7}) {
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 1),
              std::to_wstring(totals.lngTotalFiles)) << row;
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 2), L"2") << row;
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 12),
              std::to_wstring(totals.lngTotalActualFileCount)) << row;
  }
  EXPECT_GE(totals.lngTotalFiles, 3);  // its three files; the folder itself is none
  // Idle again: the scan button, the defend button on, the animation's run over.
  EXPECT_FALSE(page_.IsSearching());
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  EXPECT_TRUE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
  // The scan-state file is cleared after the run.
  EXPECT_EQ(LastScanFile(), L"");
  // The targets of the tree are stored under the custom kind.
  wchar_t stored[1024] = {};
  GetPrivateProfileStringW(L"Korvanta", L"TargetsFolders", L"", stored, 1024,
                           basDefender::GetSettingsFilePath().c_str());
  EXPECT_EQ(stored, targets_);
}

// A folder the walk finds but cannot list (past the 4,096 bytes a path may
// have on the host, so Wine cannot list it) is said in the run's log, as a
// file that could not be read is; the files around it are scanned.
TEST_F(SystemScanRunTest, AFolderThatCannotBeListedIsSaidInTheLog) {
  targets_ = testing_support::FixtureDir("windows") + L"deep_folders\\";
  TickTargets();
  report_test::CloseReport();
  page_.ScanOrStop();
  const std::wstring said = L":" + file_search::UnlistedFolderMessage(L"");
  const std::wstring head = said.substr(0, said.find(L'）'));
  std::vector<std::wstring> unlisted;
  for (const std::wstring& log : Logs())
    if (log.find(head) != std::wstring::npos) unlisted.push_back(log);
  ASSERT_EQ(unlisted.size(), 1u);
  EXPECT_TRUE(StartsWith(unlisted[0], targets_)) << text::ToUtf8(unlisted[0]);
  EXPECT_TRUE(EndsWith(unlisted[0], L"），其中的文件未扫描。")) << text::ToUtf8(unlisted[0]);
  EXPECT_GT(unlisted[0].size(), unlisted[0].find(head) + said.size()) << "no reason given";
  EXPECT_TRUE(StartsWith(Line(), L"扫描完成：自定义目标，耗时：")) << text::ToUtf8(Line());
  report_test::TakeReport();
}

// One run's threat count is one in what the user reads of it: the tray
// balloon, the report's threat and unhandled boxes and the task pane, though
// the threats an earlier run left unhandled are kept ("否" to the question).
// Both runs start as the user starts them, by a click on 扫描; the question
// is the program's own message box, answered by a click on its 否.
TEST_F(SystemScanRunTest, OneRunsThreatCountIsOneInTheBalloonTheReportAndThePane) {
  std::vector<MainPage> no_pages;
  basDefender::Settings().ShowNotifications = true;
  ASSERT_TRUE(MainForm().LoadFrame(&no_pages));
  struct Unload {
    ~Unload() { MainForm().UnloadFrame(); }
  } unload;
  // The run ends with its report: one an earlier run left is closed first.
  const auto run_by_click = [&] {
    if (frmScanReport* earlier = ScanReportWindow()) earlier->Unload();
    if (!ClickCommand(page_, frmSystemScan::kScan)) return false;
    return testing_support::PumpUntil(
        [&] { return ScanReportWindow() != nullptr && !page_.IsSearching(); }, 60000);
  };
  // The second run's folder, beside the first, is in the tree from the start.
  const std::wstring other = folder_.path() + L"另一个目录\\";
  os::MakeFolders(other);
  sctest::CopyFile(sctest::FixtureFile(L"system_scan_files\\evil.exe"), other + L"evil.exe");
  TickTargets();
  ASSERT_TRUE(run_by_click()) << "the click on 扫描 ran no scan to its report";
  ASSERT_EQ(page_.srScanResult.TotalThreats(), 2);  // left unhandled
  ScanReportWindow()->Unload();  // the user closes it

  // The second run: the first folder's tick taken off by a click on its box
  // (brought into view on the tree's scroll bar first), the other folder
  // dropped on the tree.
  HTREEITEM first = page_.fvTargets.GetKeyNode(targets_);
  ASSERT_NE(first, nullptr);
  HWND tree = page_.fvTargets.TreeHwnd();
  ASSERT_TRUE(tree_clicks::ScrollIntoView(tree, first)) << "the first folder's line did not come into view";
  const POINT box = tree_clicks::StateIconPoint(tree, first);
  ASSERT_GE(box.x, 0) << "no tick box on the first folder's line";
  ASSERT_TRUE(xdo::Click(tree, box.x, box.y));
  ASSERT_TRUE(testing_support::PumpUntil([&] { return !page_.fvTargets.NodeChecked(first); }))
      << "the click left the first folder ticked";
  page_.DropTargets({other});
  ASSERT_EQ(basDefender::GetTargets(page_.fvTargets, true), other);

  // The question is the platform's box; a timer of the thread, run by the
  // box's own loop, reads it and clicks 否 (a box the click left open is
  // answered by a posted 否 after 10 s, and the click counted as failed).
  struct Questions {
    std::vector<std::wstring> texts;
    bool clicked = true;
    HWND open = nullptr;
    ULONGLONG clicked_at = 0;
  };
  static Questions* questions = nullptr;
  struct AnswerNo {
    static BOOL CALLBACK FindBox(HWND top, LPARAM found) {
      wchar_t cls[16] = {};
      GetClassNameW(top, cls, 16);
      DWORD pid = 0;
      GetWindowThreadProcessId(top, &pid);
      if (std::wstring(cls) != L"#32770" || pid != GetCurrentProcessId() || !IsWindowVisible(top))
        return TRUE;
      *reinterpret_cast<HWND*>(found) = top;
      return FALSE;
    }
    static BOOL CALLBACK Collect(HWND child, LPARAM out) {
      wchar_t cls[16] = {}, shown[512] = {};
      GetClassNameW(child, cls, 16);
      if (std::wstring(cls) == L"Static" && GetWindowTextW(child, shown, 512) > 0)
        *reinterpret_cast<std::wstring*>(out) += shown;
      return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
      static bool busy = false;
      if (busy || !questions) return;
      HWND box = nullptr;
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
      if (!box) return;
      busy = true;
      if (box != questions->open) {
        questions->open = box;
        std::wstring text;
        EnumChildWindows(box, Collect, reinterpret_cast<LPARAM>(&text));
        questions->texts.push_back(text);
        questions->clicked_at = GetTickCount64();
        if (!xdo::ClickCentre(GetDlgItem(box, IDNO))) questions->clicked = false;
      } else if (GetTickCount64() - questions->clicked_at > 10000) {
        questions->clicked = false;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
      }
      busy = false;
    }
  };
  Questions asked;
  questions = &asked;
  const SystemScanServices fixture = SystemScanCalls();
  ResetSystemScanCalls();
  const auto platform_ask = SystemScanCalls().Ask;
  SystemScanCalls() = fixture;
  SystemScanCalls().Ask = platform_ask;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerNo::Tick);
  const bool ran = run_by_click();
  KillTimer(nullptr, timer);
  questions = nullptr;
  ASSERT_TRUE(ran) << "the second click on 扫描 ran no scan to its report";
  ASSERT_EQ(asked.texts.size(), 1u);  // the question about the earlier threats, kept
  EXPECT_NE(asked.texts[0].find(L"还有威胁没有处理"), std::wstring::npos)
      << text::ToUtf8(asked.texts[0]);
  EXPECT_TRUE(asked.clicked) << "the click on 否 did not answer the question";
  ASSERT_EQ(page_.srScanResult.TotalThreats(), 1);

  EXPECT_EQ(MainForm().Parts()->tray->BalloonText(), L"扫描完成，发现威胁 1 个");
  EXPECT_TRUE(EndsWith(MainForm().Parts()->exbFunctions.DetailsText, L"，发现1个未处理威胁"))
      << text::ToUtf8(MainForm().Parts()->exbFunctions.DetailsText);
  frmScanReport* report = ScanReportWindow();
  ASSERT_NE(report, nullptr);
  for (int32_t box : {frmScanReport::kThreatFiles, frmScanReport::kRemainFiles}) {
    wchar_t shown[16] = {};
    GetWindowTextW(report->BoxWindow(box), shown, 16);
    EXPECT_STREQ(shown, L"1") << box;
  }
  report->Unload();
}

// A program that a run found clean, put on the user threat list afterwards
// (as the list's page puts it there), is reported by the next run: its clean
// mark from the first run does not hide it.
TEST_F(SystemScanRunTest, AListedFileIsFoundAfterACleanScan) {
  const std::wstring program = targets_ + L"distrusted.exe";
  testing_support::WriteAll(program, std::string("MZ\x90\x00", 4) + "a program the user distrusts");
  // A known-clean cache is open (one record of nobody's file), so the run
  // marks what it finds clean.
  sctest::SetCleanCaches({L"00000000000000000000000000000000"}, {});
  TickTargets();
  page_.ScanOrStop();
  EXPECT_EQ(Threats(), (std::vector<std::wstring>{L"Test.MD5.Evil", L"Test.MD5.Evil"}));
  std::wstring md5;
  int32_t kind = 0;
  basUserThreatDB::FindUserThreatByFile(program, md5, kind);
  ASSERT_TRUE(basCoreEngine::InUserCache(md5)) << "the run's end marks the program clean";
  ASSERT_TRUE(basUserThreatDB::AddOrUpdateUserThreat(program, 1));
  page_.ScanOrStop();
  wchar_t size[16];
  swprintf(size, 16, L"%08X", static_cast<unsigned>(*os::FileSize(program)));
  EXPECT_EQ(Threats(), (std::vector<std::wstring>{L"Test.MD5.Evil", L"Test.MD5.Evil",
                                                  std::wstring(L"UserDefined.") + size}));
}

TEST_F(SystemScanRunTest, TheStopButtonDuringAWalkFinishesOnceAndASecondStartIsRefused) {
  // Enough files that the walk is still going when the click is handled.
  constexpr int kFiles = 203;  // with the three of the fixture
  for (int i = 0; i < kFiles - 3; ++i)
    testing_support::WriteAll(targets_ + L"f" + std::to_wstring(i) + L".txt", std::string("x"));
  TickTargets();
  bool clicked = false;
  std::wstring caption;
  // At the run's first message turn once the walk has taken a few objects:
  scan_run_test::RunTurns turns([&] {
    if (clicked || !page_.IsSearching() ||
        page_.srScanResult.TotalScanStatistics().lngTotalFiles < 3)
      return;
    clicked = true;
    // a pumped start (a double click, a hand-over) is refused ...
    page_.StartSystemScan(L"/Memory", true, true, 1, false, 4);
    // ... and the stop comes as a click on the first button, now "停止！".
    caption = page_.tbCommands.ButtonCaption(frmSystemScan::kScan);
    HWND bar = page_.tbCommands.ToolbarWindow();
    RECT button{};
    SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
    testing_support::PostClick(bar, (button.left + button.right) / 2,
                               (button.top + button.bottom) / 2);
  });
  report_test::CloseReport();
  page_.ScanOrStop();
  testing_support::PumpUntil([&] { return !page_.IsSearching(); }, 5000);

  ASSERT_TRUE(clicked) << "the run let no message through";
  EXPECT_EQ(caption, L"停止！");
  EXPECT_FALSE(page_.IsSearching());
  // The folder and its files are the objects of a whole walk.
  EXPECT_LT(page_.srScanResult.TotalScanStatistics().lngTotalFiles, kFiles + 1)
      << "the walk went on after the stop";
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:自定义目标，耗时："), 1u);
  EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(0, 1),
            std::to_wstring(page_.srScanResult.TotalScanStatistics().lngTotalFiles));
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:自定义目标");
  EXPECT_TRUE(report_test::TakeReport()) << "the stopped run's report did not open";
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:自定义目标");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  // The refused start changed nothing of the run (its kind stayed custom).
  EXPECT_EQ(page_.CurrentTargetKind(), 7);
  EXPECT_EQ(LastScanFile(), L"");
  // A folder the user hands in afterwards is still walked whole: the stop
  // was the run's. Each of its files is counted as it is taken.
  const int64_t before = page_.srScanResult.TotalScanStatistics().lngTotalFiles;
  const std::vector<std::wstring> later =
      scan_run_test::ObjectsTaken([&] { page_.SearchFolder(targets_); });
  EXPECT_EQ(page_.srScanResult.TotalScanStatistics().lngTotalFiles - before, kFiles);
  EXPECT_NE(std::find(later.begin(), later.end(), targets_ + L"evil.exe"), later.end());
}

// A "/Scan=" hand-over that arrives during a run waits for it and is then
// scanned as a run of its own (runs never nest).
TEST_F(SystemScanRunTest, AHandOverDuringARunIsScannedWhenTheRunEnds) {
  testing_support::TempFolder later;
  testing_support::WriteAll(later / L"later.txt", std::string("x"));
  TickTargets();
  // The hand-over arrives while the scanner is inside the run's archive.
  bool handed = false;
  auto inside = page_.ThreatScanner()->Progress.Subscribe(
      [&](const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool, bool&) {
        if (handed || !page_.IsSearching()) return;
        handed = true;
        page_.HandOverScan(later / L"");
      });
  const int32_t runs = ScanRunCount();
  const std::vector<std::wstring> taken = scan_run_test::ObjectsTaken([&] {
    page_.ScanOrStop();
    EXPECT_TRUE(testing_support::PumpUntil([&] {
      return !page_.IsSearching() && page_.QueuedHandOvers().empty() && ScanRunCount() == runs + 2;
    }, 10000)) << "the handed-over run did not follow";
  });
  ASSERT_TRUE(handed);
  const auto first_later = std::find(taken.begin(), taken.end(), later / L"later.txt");
  ASSERT_NE(first_later, taken.end()) << "the handed-over folder was not scanned";
  // The first run was whole: its own files were scanned before the handed-over one.
  for (const wchar_t* name : {L"evil.exe", L"evil.zip", L"clean.txt"})
    EXPECT_NE(std::find(taken.begin(), first_later, targets_ + name), first_later) << name;
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描结束:自定义目标");
  testing_support::PumpUntilIdle();
}

// A stop that comes while a phase before the walks runs finishes the run
// once, and the later phases never start: the ticked folder's threats are
// never found. The phase of each object is the statistics row it counts in.
TEST_F(SystemScanRunTest, AStopInThePhaseBeforeTheWalksFinishesOnceAndSkipsTheRest) {
  const struct {
    std::wstring targets;
    bool deep_process;
    int32_t kind;
    std::wstring name;
    std::vector<int32_t> rows;  // the phase's statistics rows
  } phases[] = {
      {L"/Memory|" + targets_, true, 4, L"内存", {1}},
      {L"/Registry|" + targets_, false, 6, L"注册表", {2, 3, 4}},
  };
  const auto counted = [&](const std::vector<int32_t>& rows) {
    int64_t n = 0;
    for (int32_t row : rows) n += page_.srScanResult.ScanStatistics(row).lngTotalFiles;
    return n;
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(text::ToUtf8(phase.name));
    // The stop comes at the first message turn once the phase has taken an object.
    bool stopped = false;
    scan_run_test::RunTurns turns([&] {
      if (stopped || !page_.IsSearching() || SystemScanCancelled() || counted(phase.rows) == 0)
        return;
      stopped = true;
      page_.StopSystemScan();
    });
    page_.StartSystemScan(phase.targets, true, phase.deep_process, 0, false, phase.kind);
    ASSERT_TRUE(stopped) << "the phase let no message through";
    EXPECT_FALSE(page_.IsSearching());
    for (int32_t row = 1; row <= 7; ++row) {
      if (std::find(phase.rows.begin(), phase.rows.end(), row) == phase.rows.end()) {
        EXPECT_EQ(page_.srScanResult.ScanStatistics(row).lngTotalFiles, 0) << row;
      }
    }
    EXPECT_EQ(page_.srScanResult.TotalThreats(), 0);
    EXPECT_EQ(LogsStartingWith(L"用户取消扫描:"), 1u);
    EXPECT_EQ(LogsStartingWith(L"用户取消扫描:" + phase.name), 1u);
    EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:" + phase.name);
    report_test::CloseReport();
  }
}

TEST_F(SystemScanRunTest, TheStartChecksRefuseWithTheirMessages) {
  // Nothing ticked: the settings are stored, then the user is asked to tick.
  page_.ScanOrStop();
  EXPECT_EQ(answers_.texts, std::vector<std::wstring>{L"请勾选要扫描的目标。"});
  EXPECT_FALSE(page_.IsSearching());
  // Old unhandled threats: Cancel keeps everything and runs nothing.
  TickTargets();
  page_.ScanOrStop();
  ASSERT_EQ(page_.srScanResult.TotalThreats(), 2);
  answers_.texts.clear();
  answers_.answer = IDCANCEL;
  report_test::CloseReport();
  page_.ScanOrStop();
  ASSERT_EQ(answers_.texts.size(), 1u);
  EXPECT_TRUE(StartsWith(answers_.texts[0], L"发现本次扫描还有威胁没有处理。")) << answers_.texts[0];
  EXPECT_EQ(page_.srScanResult.TotalThreats(), 2);
  EXPECT_EQ(ScanReportWindow(), nullptr) << "a refused start opened a report";
  // The database not loaded: that message and nothing else.
  answers_.texts.clear();
  basCoreEngine::SetThreatDBLoaded(false);
  page_.ScanOrStop();
  basCoreEngine::SetThreatDBLoaded(true);
  EXPECT_EQ(answers_.texts, std::vector<std::wstring>{L"数据库没有加载。"});
  EXPECT_EQ(page_.srScanResult.TotalThreats(), 2);
  // What a caller that waits for the run (a schedule) learns: refused, or run.
  basCoreEngine::SetThreatDBLoaded(false);
  EXPECT_FALSE(page_.StartSystemScan(targets_, true, false, 0, false, 7));
  basCoreEngine::SetThreatDBLoaded(true);
  EXPECT_FALSE(page_.StartSystemScan(L"", true, false, 0, false, 7));  // the old threats, Cancel
  answers_.answer = IDNO;
  EXPECT_FALSE(page_.StartSystemScan(L"", true, false, 0, false, 7));  // kept, but no targets
  EXPECT_TRUE(page_.StartSystemScan(targets_, true, false, 0, false, 7));
  EXPECT_FALSE(page_.IsSearching());
}

// A phase that fails stops the run when errors do not continue, and is
// passed over when they do. The failure is the system area's look at the
// drive roots: a root's autorun file names a program, and a link to the
// scanner's request for it throws.
TEST_F(SystemScanRunTest, AFailingPhaseStopsTheRunWhenErrorsDoNotContinue) {
  const std::wstring autorun = L"C:\\autorun.inf", program = L"C:\\korvanta-autorun-test.exe";
  ASSERT_FALSE(os::FileExists(autorun)) << "drive C has an autorun file of its own";
  testing_support::WriteAll(autorun, "[AutoRun]\r\nopen=" + text::ToAnsi(program) + "\r\n");
  struct Remove {
    std::wstring path;
    ~Remove() { os::RemoveFile(path); }
  } remove{autorun};
  int32_t failures = 0;
  auto fail = page_.ThreatScanner()->RequireScanFile.Subscribe([&](const std::wstring& file) {
    if (!text::EqualsNoCase(file, program)) return;
    ++failures;
    throw std::runtime_error("the autorun program cannot be taken");
  });
  const std::wstring targets = L"/System|" + targets_;
  basDefender::Settings().ContineAtError = false;
  page_.StartSystemScan(targets, true, false, 0, false, 7);
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(page_.IsSearching());
  EXPECT_EQ(LogsStartingWith(L"遇到错误，取消扫描:自定义目标"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:自定义目标");
  // The ticked folder's walk, a later phase, never began.
  EXPECT_EQ(page_.srScanResult.ScanStatistics(7).lngTotalFiles, 0);
  report_test::CloseReport();
  // With errors allowed the same failure is passed over and the run completes.
  basDefender::Settings().ContineAtError = true;
  page_.StartSystemScan(targets, true, false, 0, false, 7);
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(LogsStartingWith(L"遇到错误，取消扫描:"), 0u);
  EXPECT_EQ(LogsStartingWith(L"扫描完成：自定义目标"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描结束:自定义目标");
  EXPECT_GT(page_.srScanResult.ScanStatistics(7).lngTotalFiles, 0);
  report_test::CloseReport();
}

TEST_F(SystemScanRunTest, AfterScanActionsAskThenUseThePowerPlatform) {
  const struct {
    int32_t action;
    int32_t answer;
    bool hibernate_allowed;
    std::vector<std::wstring> power;  // after the platform's own start-up calls
    std::vector<std::wstring> messages;
  } table[] = {
      {3, 0, true, {L"end 17"}, {}},
      {3, IDNO, true, {}, {}},
      {5, 0, false, {L"hibernate?"}, {L"当前的电源管理不允许您休眠系统。"}},
  };
  for (const auto& row : table) {
    answers_.power.calls.clear();
    answers_.power.hibernate_allowed = row.hibernate_allowed;
    answers_.timed.clear();
    answers_.texts.clear();
    answers_.timed_answer = row.answer;
    page_.StartSystemScan(targets_ + L"clean.txt", true, false, row.action, false, 7);
    const std::wstring name = basDefender::GetFinishActionName(row.action);
    EXPECT_EQ(answers_.timed, std::vector<std::wstring>{
                                  name + L"|您真的要" + name + L"您的系统吗？\r\n将于 \\t 秒后自动执行。"})
        << row.action;
    std::vector<std::wstring> power = answers_.power.calls;
    power.erase(std::remove_if(power.begin(), power.end(),
                               [](const std::wstring& c) { return c == L"privilege" || c == L"library?"; }),
                power.end());
    EXPECT_EQ(power, row.power) << row.action;
    EXPECT_EQ(answers_.texts, row.messages) << row.action;
  }
}

TEST_F(SystemScanRunTest, TheMemoryEntryHandsOnTheModulesOfTheRunningProcesses) {
  // The line while the run goes, read at its message turns until it names a
  // memory object: "扫描内存:<process>->(<n>):<module>"; then the stop.
  std::wstring line;
  scan_run_test::RunTurns turns([&] {
    if (!line.empty() || !page_.IsSearching() || SystemScanCancelled()) return;
    if (!StartsWith(page_.LastProgressText(), L"扫描内存:")) return;
    line = page_.LastProgressText();
    page_.StopSystemScan();
  });
  page_.ScanTargetsEx(4, L"", true);
  // A module of a running process, by its path, under the memory content.
  const size_t process_end = line.find(L"->(");
  const size_t number_end = line.find(L"):", process_end);
  ASSERT_NE(number_end, std::wstring::npos) << text::ToUtf8(line);
  const std::wstring module = line.substr(number_end + 2);
  EXPECT_NE(GetFileAttributesW(module.c_str()), INVALID_FILE_ATTRIBUTES) << text::ToUtf8(line);
  EXPECT_GT(page_.srScanResult.ScanStatistics(1).lngTotalFiles, 0);
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:内存");
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:内存"), 1u);
}

// The memory scan a schedule runs at the program's start (the built-in
// "卫犀启动自动扫描内存", run by the start-up's own schedule check) is named
// as the memory's scan, not "自定义目标": the page's title, its log, the task
// pane and the history. It is stopped as soon as it scans a process.
TEST_F(SystemScanRunTest, TheStartUpMemoryScanRunsUnderTheMemorysName) {
  // Run by system_scan_win_test.sh in a program of its own.
  if (!std::getenv("KORVANTA_PROGRAM_TESTS")) GTEST_SKIP() << "run by its script";
  const MainFrameGuard unload;
  ASSERT_TRUE(LoadMainFrame());
  frmSystemScan& page = SystemScanPage();
  auto& table = basSchedules::Schedules();
  struct Restore {
    std::vector<ScheduleRecord> items = basSchedules::Schedules().Items;
    ~Restore() {
      ScheduleRunner::ReleaseScheduleQueue();
      basSchedules::Schedules().Items = items;
    }
  } restore;
  ScheduleRecord memory;
  memory.Name = L"卫犀启动自动扫描内存";
  memory.Frequency = 3;  // at the program's start
  memory.Task = 0;
  memory.Targets = L"/Memory";
  memory.Enabled = 1;
  memory.FinishAction = 1;
  table.Items = {memory};
  ScheduleRunner::ReleaseScheduleQueue();
  report_test::CloseReport();
  const int32_t runs = ScanRunCount();
  const int32_t entries_before = [] {
    const bool was_open = basHistories::IsHistoryOpen();
    if (!was_open) basHistories::OpenHistories();
    const int32_t count = basHistories::HistoryHeader().EntryCount;
    if (!was_open) basHistories::CloseHistories();
    return count;
  }();
  bool stopped = false;
  {
    scan_run_test::RunTurns turns([&] {
      if (stopped || !page.IsSearching() || !StartsWith(page.LastProgressText(), L"扫描内存:"))
        return;
      stopped = true;
      page.StopSystemScan();
    });
    ScheduleRunner::CheckSchedules(true);
    testing_support::PumpUntil([&] { return !page.IsSearching(); }, 30000);
  }
  ASSERT_EQ(ScanRunCount(), runs + 1) << "the start-up ran no scan";
  // On a busy machine the run may end before a turn sees a process: then it
  // ends as finished, under the same name.
  const std::wstring ended = stopped ? L"取消" : L"结束";
  EXPECT_EQ(text::ToUtf8(page.fhFunction.Title()), text::ToUtf8(L"扫描:内存"));
  std::vector<std::wstring> logs;
  for (int32_t i = 0; i < page.srScanResult.lvLogs.Count(); ++i)
    logs.push_back(page.srScanResult.lvLogs.SubItemText(i, 1));
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"开始扫描：内存"), 1);
  const std::wstring pane = MainForm().Parts()->exbFunctions.DetailsText;
  if (stopped) EXPECT_EQ(pane.rfind(L"取消扫描：内存，", 0), 0u) << text::ToUtf8(pane);
  EXPECT_NE(pane.find(L"内存"), std::wstring::npos) << text::ToUtf8(pane);
  EXPECT_EQ(pane.find(L"自定义目标"), std::wstring::npos) << text::ToUtf8(pane);
  // The run's entries: the scan's own, and the schedule's ("开始：" and its name).
  std::vector<std::string> titles;
  const bool was_open = basHistories::IsHistoryOpen();
  if (!was_open) basHistories::OpenHistories();
  const int32_t count = basHistories::HistoryHeader().EntryCount;
  for (int32_t i = std::max(0, entries_before); i < count; ++i) {
    HistoryEntryRecord entry;
    if (basHistories::GetHistoryEntry(i, entry)) titles.push_back(text::ToUtf8(entry.Title));
  }
  if (!was_open) basHistories::CloseHistories();
  EXPECT_NE(std::find(titles.begin(), titles.end(), text::ToUtf8(L"扫描" + ended + L":内存")),
            titles.end())
      << testing::PrintToString(titles);
  for (const std::string& title : titles)
    EXPECT_EQ(title.find(text::ToUtf8(L"自定义目标")), std::string::npos) << title;
  report_test::CloseReport();
}

// The main window's quick links 内存, 注册表 and 所有硬盘, clicked in its task
// pane, only set the system-scan page's targets; a click on 扫描 then runs
// them under the link's own name, not "自定义目标": the page's title, the
// task pane's info and the stored history say it, and the report has the
// link's targets and the start time to the second. Each run is stopped by
// a click on the same button, 停止！ while it runs, as soon as it shows it:
// 所有硬盘 would walk every disk.
TEST_F(SystemScanRunTest, AQuickLinksTargetsRunUnderTheLinksName) {
  const MainFrameGuard unload;
  ASSERT_TRUE(LoadMainFrame());
  frmSystemScan& page = SystemScanPage();
  controls::isExplorerBar& pane = MainForm().Parts()->exbFunctions;
  // The 扫描 group opened by a click on its header.
  testing_support::PumpUntilIdle();
  {
    const auto& group = pane.Groups[2];
    ASSERT_EQ(pane.GroupKey(2), L"Scan");
    ASSERT_TRUE(xdo::Click(pane.hwnd(), (group.HeaderLeft + group.HeaderRight) / 2,
                           (group.HeaderTop + group.HeaderBottom) / 2));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return pane.Groups[2].Expanded; }))
        << "the 扫描 group did not open";
    testing_support::PumpUntilIdle();
  }
  const auto seconds = [](const os::LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; };
  const struct {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* report_line;  // the report names the link's targets
  } links[] = {
      {L"ShortcutMemory", L"内存", L"内存区域: 是\r\n"},
      {L"ShortcutRegistry", L"注册表", L"注册表:   是\r\n"},
      {L"ShortcutHarddisks", L"所有硬盘", L"扫描所选择的目录和文件...\r\nC:\\"},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(text::ToUtf8(link.name));
    const auto& items = pane.Groups[2].Items;
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& i) { return i.Key == link.key; });
    ASSERT_NE(item, items.end());
    ASSERT_EQ(item->Caption, link.name);
    ASSERT_TRUE(xdo::Click(pane.hwnd(), (item->Left + item->Right) / 2, (item->Top + item->Bottom) / 2));
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] {
          // (The page's window is read once the window has made it: read
          // before, it would be made outside the window.)
          return MainForm().CurrentKey() == L"frmSystemScan" && page.IsInitialized() &&
                 IsWindowVisible(page.hwnd()) &&
                 page.fhFunction.Title() == L"扫描:" + std::wstring(link.name);
        },
        30000))
        << "the link did not show its targets on the page: " << text::ToUtf8(page.fhFunction.Title());
    testing_support::PumpUntilIdle();

    report_test::CloseReport();  // the run's own report is waited for
    const int32_t runs = ScanRunCount();
    const int32_t started = seconds(os::Now());
    // The stop: a click on the button at the run's first message turn that
    // shows it as 停止！.
    bool stop_clicked = false, stop_failed = false;
    const bool ran = [&] {
      scan_run_test::RunTurns turns([&] {
        if (stop_clicked || !page.IsSearching() ||
            page.tbCommands.ButtonCaption(frmSystemScan::kScan) != L"停止！")
          return;
        stop_clicked = true;
        stop_failed = !ClickCommand(page, frmSystemScan::kScan);
      });
      return ClickCommand(page, frmSystemScan::kScan) &&
             testing_support::PumpUntil(
                 [&] {
                   return ScanRunCount() > runs && ScanReportWindow() != nullptr && !page.IsSearching();
                 },
                 60000);
    }();
    const int32_t ended = seconds(os::Now());
    ASSERT_TRUE(ran) << "the click on 扫描 ran no scan to its report";
    EXPECT_TRUE(stop_clicked && !stop_failed) << "the run was not stopped by a click";
    EXPECT_EQ(ScanRunCount(), runs + 1);

    const std::wstring name = link.name;
    EXPECT_EQ(page.fhFunction.Title(), L"扫描:" + name);
    EXPECT_EQ(pane.DetailsText.rfind(L"取消扫描：" + name + L"，", 0), 0u)
        << text::ToUtf8(pane.DetailsText);
    HistoryEntryRecord last;
    const bool was_open = basHistories::IsHistoryOpen();
    if (!was_open) basHistories::OpenHistories();
    const int32_t count = basHistories::HistoryHeader().EntryCount;
    EXPECT_TRUE(count > 0 && basHistories::GetHistoryEntry(count - 1, last));
    if (!was_open) basHistories::CloseHistories();
    EXPECT_EQ(last.Title, L"扫描取消:" + name);
    const auto report = report_test::TakeReport();
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->text.find(link.report_line), std::wstring::npos) << text::ToUtf8(report->text);
    EXPECT_NE(report->text.find(L"开始时间: " + report->start_time + L"\r\n"), std::wstring::npos);
    int h = -1, m = -1, sec = -1;
    ASSERT_EQ(swscanf(report->start_time.c_str(), L"%d:%d:%d", &h, &m, &sec), 3)
        << text::ToUtf8(report->start_time);
    const int32_t shown = h * 3600 + m * 60 + sec;
    EXPECT_TRUE(shown >= started && shown <= ended)
        << text::ToUtf8(report->start_time) << " is not between the click and the report";
  }
}

// A stop clicked as soon as the run lets a click through, while the run is
// still setting itself up (its button may not read 停止！ yet), is that run's
// stop: the run ends cancelled once, with one history entry and one report,
// and none of its phases runs (nothing is scanned). The run is started from
// the main window, whose pane pumps messages while the run sets up.
TEST_F(SystemScanRunTest, AStopClickedAsTheRunStartsEndsItCancelledBeforeItsPhases) {
  const MainFrameGuard unload;
  ASSERT_TRUE(LoadMainFrame());
  MainForm().ViewSystemScan();
  frmSystemScan& page = SystemScanPage();
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    return MainForm().CurrentKey() == L"frmSystemScan" && page.IsInitialized() &&
           IsWindowVisible(page.hwnd());
  }, 30000)) << "the main window did not show the page";
  testing_support::PumpUntilIdle();
  page.DropTargets({targets_});
  ASSERT_EQ(basDefender::GetTargets(page.fvTargets, true), targets_);

  const auto history_entries = [] {
    const bool was_open = basHistories::IsHistoryOpen();
    if (!was_open) basHistories::OpenHistories();
    std::vector<std::wstring> titles;
    HistoryEntryRecord entry;
    for (int32_t i = 0; i < basHistories::HistoryHeader().EntryCount; ++i)
      if (basHistories::GetHistoryEntry(i, entry)) titles.push_back(entry.Title);
    if (!was_open) basHistories::CloseHistories();
    return titles;
  };
  // The stored history starts empty: earlier runs' entries would hide how
  // many this one wrote once the store is full.
  basHistories::ClearHistories();
  ASSERT_TRUE(history_entries().empty());
  report_test::CloseReport();
  const int32_t runs = ScanRunCount();
  bool stop_clicked = false;
  std::wstring caption_at_stop;
  bool ended = false;
  const std::vector<std::wstring> taken = scan_run_test::ObjectsTaken([&] {
    scan_run_test::RunTurns turns([&] {
      if (stop_clicked || !page.IsSearching()) return;
      stop_clicked = true;
      caption_at_stop = page.tbCommands.ButtonCaption(frmSystemScan::kScan);
      // Posted, the click is handled within this same message turn.
      HWND bar = page.tbCommands.ToolbarWindow();
      RECT button{};
      SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
      testing_support::PostClick(bar, (button.left + button.right) / 2,
                                 (button.top + button.bottom) / 2);
    });
    ended = ClickCommand(page, frmSystemScan::kScan) &&
            testing_support::PumpUntil(
                [&] {
                  return ScanRunCount() > runs && !page.IsSearching() &&
                         ScanReportWindow() != nullptr;
                },
                30000);
    testing_support::PumpUntilIdle();
  });
  ASSERT_TRUE(stop_clicked) << "the run let no message through";
  ASSERT_TRUE(ended) << "the click on 扫描 ran no scan to its report";
  SCOPED_TRACE("the button read " + text::ToUtf8(caption_at_stop) + " at the stop");
  EXPECT_EQ(ScanRunCount(), runs + 1);
  // No phase ran: not one object was taken.
  EXPECT_TRUE(taken.empty()) << "scanned after the stop: " << text::ToUtf8(taken.front());
  EXPECT_EQ(page.srScanResult.TotalScanStatistics().lngTotalFiles, 0);
  EXPECT_EQ(page.srScanResult.TotalThreats(), 0);
  // Lists read as one line, so that a failure prints the texts.
  const auto joined = [](const std::vector<std::wstring>& items) {
    std::wstring line;
    for (const std::wstring& item : items) line += (line.empty() ? L"" : L" | ") + item;
    return text::ToUtf8(line);
  };
  std::vector<std::wstring> heads;
  for (int32_t i = 0; i < page.srScanResult.lvLogs.Count(); ++i) {
    const std::wstring log = page.srScanResult.lvLogs.SubItemText(i, 1);
    for (const wchar_t* head : {L"用户取消扫描:", L"扫描完成："})
      if (StartsWith(log, head)) heads.push_back(log.substr(0, log.find(L'，')));
  }
  EXPECT_EQ(joined(heads), "用户取消扫描:自定义目标");
  // One entry in the stored history, the cancelled run's.
  EXPECT_EQ(joined(history_entries()), "扫描取消:自定义目标");
  // One report: once it is taken, no other opens.
  EXPECT_TRUE(report_test::TakeReport()) << "the stopped run's report did not open";
  testing_support::PumpUntilIdle();
  EXPECT_FALSE(report_test::TakeReport()) << "a second report opened";
  EXPECT_EQ(page.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  EXPECT_FALSE(page.IsSearching());
}

TEST_F(SystemScanRunTest, TheDefendButtonTakesTheFoundActionAndAQuickScanResetsTheFinishAction) {
  TickTargets();
  page_.SetFinishAction(3);
  answers_.timed_answer = IDNO;
  page_.ScanOrStop();  // from the tree: the menu's choice stands
  EXPECT_EQ(page_.GetFinishAction(), 3);
  EXPECT_EQ(answers_.timed.size(), 1u);
  ASSERT_TRUE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
  // Button 2, clicked: the found action on the ticked rows (the result
  // control's own question comes first), or the dialog for "ask".
  HWND bar = page_.tbCommands.ToolbarWindow();
  auto answers = std::make_unique<box_answers::Answers>(IDNO);
  const std::vector<std::wstring>& questions = answers->asked;
  auto click_defend = [&](const std::function<bool()>& done) {
    RECT button{};
    SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&button));
    testing_support::PostClick(bar, (button.left + button.right) / 2,
                               (button.top + button.bottom) / 2);
    return testing_support::PumpUntil(done, 5000);
  };
  basDefender::SystemScanSettings().FoundAction = 3;
  ASSERT_TRUE(click_defend([&] { return !questions.empty(); }));
  EXPECT_EQ(questions, std::vector<std::wstring>{page_.srScanResult.ActionConfirmation()});
  answers.reset();
  basDefender::SystemScanSettings().FoundAction = 0;
  ASSERT_TRUE(click_defend([] { return DefendActionsDialog() != nullptr; }));
  EXPECT_TRUE(IsWindowVisible(DefendActionsDialog()->hwnd()));
  EXPECT_EQ(DefendActionsDialog()->Action(), 0);
  DefendActionsDialog()->Unload();
  EXPECT_EQ(DefendActionsDialog(), nullptr);
  // A quick-scan start gives its targets and resets the after-scan choice.
  scan_run_test::RunTurns turns([&] {
    if (page_.IsSearching() && !SystemScanCancelled()) page_.StopSystemScan();
  });
  answers_.answer = IDNO;  // keep the listed threats
  page_.ScanTargetsEx(4, L"", true);
  EXPECT_EQ(page_.GetFinishAction(), 1);
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kFinish), L"完成后：仅显示报告");
}

TEST_F(SystemScanRunTest, TheTrayIconBlinksEveryFiftyObjects) {
  MainForm().SetInSysTray(true);
  testing_support::MainRecorder().protection_runs = [] { return false; };
  for (int i = 0; i < 100; ++i)
    testing_support::WriteAll(targets_ + L"z" + std::to_wstring(i), std::string());
  TickTargets();
  page_.ScanOrStop();
  testing_support::MainRecorder().protection_runs = nullptr;
  // The folder and its 103 files: objects 50 and 100 change the icon.
  ASSERT_LT(page_.srScanResult.TotalScanStatistics().lngTotalFiles, 150);
  // The icons handed to the main window, by the handle the program's shared
  // icon of that number has.
  const auto icon = [](int id) {
    const HANDLE h = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    return std::to_wstring(reinterpret_cast<uintptr_t>(h));
  };
  ASSERT_NE(icon(144), icon(162));
  ASSERT_NE(icon(144), L"0");
  std::vector<std::wstring> icons;
  for (const std::wstring& call : testing_support::MainCalls())
    if (StartsWith(call, L"UpdateTrayIcon ")) icons.push_back(call.substr(15));
  EXPECT_EQ(icons, (std::vector<std::wstring>{icon(144), icon(162)}));
}

// Keys act during a run as in the main loop: the program entry makes the
// loop's own step the pump's, and the run pumps. In the main window, during a
// long walk, Tab moves the focus on from the target tree, F1 opens the About
// window and Esc closes it; a quit posted meanwhile is still there for the
// main loop once the run is over. Each step waits for its state on its own
// (a step that never comes is said and the next one goes on).
TEST_F(SystemScanRunTest, TabAndEscActWhileARunPumpsAndAQuitOutlivesIt) {
  cpu_platform::SetMessageStep(controls::ProcessMessage);
  struct StepReset {
    ~StepReset() { cpu_platform::SetMessageStep(nullptr); }
  } step_reset;
  // Enough files that the walk outlasts the keys; the test stops it.
  for (int i = 0; i < 3000; ++i)
    testing_support::WriteAll(targets_ + L"k" + std::to_wstring(i) + L".txt", std::string("x"));
  const MainFrameGuard unload;
  ASSERT_TRUE(LoadMainFrame());
  MainForm().ViewSystemScan();
  frmSystemScan& page = SystemScanPage();
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    return MainForm().CurrentKey() == L"frmSystemScan" && page.IsInitialized() &&
           IsWindowVisible(page.hwnd());
  }, 30000)) << "the main window did not show the page";
  testing_support::PumpUntilIdle();
  page.DropTargets({targets_});
  ASSERT_EQ(basDefender::GetTargets(page.fvTargets, true), targets_);
  report_test::CloseReport();
  const HWND main = MainForm().hWnd();
  const HWND tree = page.fvTargets.TreeHwnd();
  const HWND after_tree = GetNextDlgTabItem(main, tree, FALSE);
  ASSERT_NE(after_tree, nullptr);
  ASSERT_NE(after_tree, tree) << "nothing to move the focus to";

  // The steps, each at the run's message turns: keys given, then the state
  // they lead to waited for (at most 20 s).
  enum Step { kTab, kTabbed, kAbout, kEscaped, kStopped };
  Step step = kTab;
  ULONGLONG since = 0;
  bool keys_given = true, tab_moved = false, about_shown = false, about_closed = false;
  int64_t files_at_quit = -1;
  const auto next = [&](Step to) {
    step = to;
    since = GetTickCount64();
  };
  const auto timed_out = [&] { return GetTickCount64() - since > 20000; };
  scan_run_test::RunTurns turns([&] {
    if (step == kStopped || !page.IsSearching() ||
        page.srScanResult.TotalScanStatistics().lngTotalFiles < 3)
      return;
    switch (step) {
      case kTab:
        SetFocus(tree);
        keys_given = xdo::Key(tree, L"Tab") && keys_given;
        next(kTabbed);
        break;
      case kTabbed:
        tab_moved = GetFocus() == after_tree;
        if (!tab_moved && !timed_out()) break;
        keys_given = xdo::Key(main, L"F1") && keys_given;
        next(kAbout);
        break;
      case kAbout:
        about_shown = AboutWindow() && IsWindowVisible(AboutWindow()->hwnd());
        if (!about_shown && !timed_out()) break;
        if (about_shown) keys_given = xdo::Key(AboutWindow()->hwnd(), L"Escape") && keys_given;
        next(kEscaped);
        break;
      case kEscaped: {
        about_closed = about_shown && AboutWindow() == nullptr;
        if (!about_closed && about_shown && !timed_out()) break;
        // The stop comes as a click; the quit after it, as the system
        // gives a quit only once the queue is empty.
        HWND bar = page.tbCommands.ToolbarWindow();
        RECT button{};
        SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
        testing_support::PostClick(bar, (button.left + button.right) / 2,
                                   (button.top + button.bottom) / 2);
        PostQuitMessage(7);
        files_at_quit = page.srScanResult.TotalScanStatistics().lngTotalFiles;
        next(kStopped);
        break;
      }
      case kStopped:
        break;
    }
  });
  page.ScanOrStop();
  MSG quit{};
  const bool quit_kept = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;

  EXPECT_TRUE(keys_given) << "xdotool did not give the keys";
  EXPECT_TRUE(tab_moved) << "Tab did not move the focus on while the run pumped";
  ASSERT_EQ(step, kStopped) << "the run ended before its keys were tried (step " << step << ")";
  ASSERT_TRUE(about_shown) << "F1 opened no About window while the run pumped";
  EXPECT_TRUE(about_closed) << "Esc left the About window open while the run pumped";
  EXPECT_TRUE(quit_kept && quit.wParam == 7) << "the run's pumps took the quit away";
  std::printf("%lld of 3004 objects walked at the stop\n", static_cast<long long>(files_at_quit));
  EXPECT_FALSE(page.IsSearching());
  if (HWND about = AboutWindow() ? AboutWindow()->hwnd() : nullptr) DestroyWindow(about);
  report_test::TakeReport();
}

// The page during and after a run, kept as pictures (96 DPI here, 120
// through page_check_win_test.sh), and its texts fit their windows.
struct RunPictures : SystemScanRunTest {
  void TestBody() override {}
  void Run() {
    TickTargets();
    // Pictured while the scanner is inside the run's archive.
    bool kept = false;
    auto inside = page_.ThreatScanner()->Progress.Subscribe(
        [&](const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool, bool&) {
          if (kept || !page_.IsSearching()) return;
          kept = true;
          testing_support::PumpUntilIdle();
          page_check::KeepPicture(page_.hwnd(), "system-scan-running");
        });
    page_.ScanOrStop();
    testing_support::PumpUntilIdle();
    page_check::KeepPicture(page_.hwnd(), "system-scan-finished");
    EXPECT_TRUE(kept);
    std::wstring problems;
    for (const std::wstring& p : page_check::Problems(page_.hwnd()))
      if (p.find(L"overlap") == std::wstring::npos) problems += p + L"\n";
    EXPECT_TRUE(problems.empty()) << text::ToUtf8(problems);
  }
};

}  // namespace

TEST(PageCheck, SystemScanRun) { RunPictures().Run(); }


