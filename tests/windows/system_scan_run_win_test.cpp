// The system-scan page's run with the real engine over the scanner's test
// database: a ticked folder with a Chinese name scanned to its findings and
// its summary, the scan-state file read back by Wine's own profile reader
// during and after each scanner call, the stop command clicked on the
// toolbar during a folder walk (finished once, a second start refused), the
// start checks, the error stop, the after-scan actions over a recording
// power platform, the memory phase and the tray icon's blink.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <string>
#include <functional>
#include <map>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "actions/shortcut_store.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/user_threat_list.h"
#include "fake_shutdown_platform.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/shutdown.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "page_frame.h"
#include "scanner/road_test_util.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/scan_names.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/scan_result/scan_report_text.h"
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
  std::vector<std::wstring> during;
  std::wstring line_during;
  page_.ScanHook = [&](const std::wstring& path) {
    during.push_back(path + L"=" + LastScanFile());
    // The line names the object being scanned, by the progress timer at the latest.
    if (EndsWith(path, L"clean.txt"))
      testing_support::PumpUntil([&] { return StartsWith(line_during = Line(), L"当前文件("); },
                                 3000);
  };
  const int32_t reports = scan_report::LastReportRequest().shown;
  page_.ScanOrStop();
  EXPECT_TRUE(StartsWith(line_during, L"当前文件(")) << text::ToUtf8(line_during);

  // The threat bare and inside the archive; the clean file gives nothing.
  EXPECT_EQ(Threats(), (std::vector<std::wstring>{L"Test.MD5.Evil", L"Test.MD5.Evil"}));
  const std::wstring summary = Line();
  EXPECT_TRUE(StartsWith(summary, L"扫描完成：自定义目标，耗时：")) << summary;
  EXPECT_TRUE(EndsWith(summary, L"个文件，2个威胁")) << summary;
  EXPECT_EQ(LogsStartingWith(L"扫描完成：自定义目标，耗时："), 1u);
  EXPECT_EQ(LogsStartingWith(L"开始扫描：自定义目标"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描结束:自定义目标");
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().ThreatCount, 2);
  EXPECT_EQ(scan_report::LastReportRequest().shown, reports + 1);
  // The statistics cells, held back during the run, show its final counts.
  const auto& totals = page_.srScanResult.TotalScanStatistics();
  for (int row : {0, 7}) {
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 1),
              std::to_wstring(totals.lngTotalFiles)) << row;
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 2), L"2") << row;
    EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(row, 12),
              std::to_wstring(totals.lngTotalActualFileCount)) << row;
  }
  EXPECT_GE(totals.lngTotalFiles, 4);  // the folder and its three files
  // Idle again: the scan button, the defend button on, the animation's run over.
  EXPECT_FALSE(page_.IsSearching());
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  EXPECT_TRUE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
  // Every object named in the scan-state file while the scanner had it, cleared after.
  for (const wchar_t* name : {L"evil.exe", L"evil.zip", L"clean.txt"})
    EXPECT_NE(std::find(during.begin(), during.end(),
                        targets_ + name + L"=" + targets_ + name),
              during.end())
        << name;
  EXPECT_EQ(LastScanFile(), L"");
  // The targets of the tree are stored under the custom kind.
  wchar_t stored[1024] = {};
  GetPrivateProfileStringW(L"Korvanta", L"TargetsFolders", L"", stored, 1024,
                           basDefender::GetSettingsFilePath().c_str());
  EXPECT_EQ(stored, targets_);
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
    HWND bar = page_.tbCommands.ToolbarWindow();
    RECT button{};
    SendMessageW(bar, TB_GETRECT, frmSystemScan::kScan, reinterpret_cast<LPARAM>(&button));
    if (!xdo::Click(bar, (button.left + button.right) / 2, (button.top + button.bottom) / 2))
      return false;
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

  // The second run: the first folder's tick taken off, the other folder
  // dropped on the tree.
  HTREEITEM first = page_.fvTargets.GetKeyNode(targets_);
  ASSERT_NE(first, nullptr);
  page_.fvTargets.SetNodeChecked(first, false);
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
  for (int i = 0; i < 40; ++i)
    testing_support::WriteAll(targets_ + L"f" + std::to_wstring(i) + L".txt", std::string("x"));
  TickTargets();
  int objects = 0;
  std::wstring caption;
  page_.ScanHook = [&](const std::wstring&) {
    if (++objects != 3) return;
    // A pumped start (a double click, a hand-over) is refused ...
    page_.StartSystemScan(L"/Memory", true, true, 1, false, 4);
    // ... and the stop comes as a click on the first button, now "停止！".
    caption = page_.tbCommands.ButtonCaption(frmSystemScan::kScan);
    HWND bar = page_.tbCommands.ToolbarWindow();
    RECT button{};
    SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
    testing_support::PostClick(bar, (button.left + button.right) / 2,
                               (button.top + button.bottom) / 2);
  };
  const int32_t reports = scan_report::LastReportRequest().shown;
  page_.ScanOrStop();
  testing_support::PumpUntil([&] { return !page_.IsSearching(); }, 5000);

  EXPECT_EQ(caption, L"停止！");
  EXPECT_FALSE(page_.IsSearching());
  EXPECT_LT(objects, 44) << "the walk went on after the stop";
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:自定义目标，耗时："), 1u);
  EXPECT_EQ(page_.srScanResult.lvStatistics.SubItemText(0, 1),
            std::to_wstring(page_.srScanResult.TotalScanStatistics().lngTotalFiles));
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:自定义目标");
  EXPECT_EQ(scan_report::LastReportRequest().shown, reports + 1);
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:自定义目标");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  // The refused start changed nothing of the run (its kind stayed custom).
  EXPECT_EQ(page_.CurrentTargetKind(), 7);
  EXPECT_EQ(LastScanFile(), L"");
  // A folder the user hands in afterwards is still walked: the stop was the run's.
  std::vector<std::wstring> later;
  page_.ScanHook = [&](const std::wstring& path) { later.push_back(path); };
  page_.SearchFolder(targets_);
  EXPECT_NE(std::find(later.begin(), later.end(), targets_ + L"evil.exe"), later.end());
}

// A "/Scan=" hand-over that arrives during a run waits for it and is then
// scanned as a run of its own (runs never nest).
TEST_F(SystemScanRunTest, AHandOverDuringARunIsScannedWhenTheRunEnds) {
  testing_support::TempFolder later;
  testing_support::WriteAll(later / L"later.txt", std::string("x"));
  TickTargets();
  std::vector<std::wstring> scanned;
  page_.ScanHook = [&](const std::wstring& path) {
    scanned.push_back(path);
    if (scanned.size() == 1) page_.HandOverScan(later / L"");
  };
  page_.ScanOrStop();
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    return !page_.IsSearching() && page_.QueuedHandOvers().empty() &&
           std::find(scanned.begin(), scanned.end(), later / L"later.txt") != scanned.end();
  }, 10000));
  // The first run was whole: its own files were scanned before the handed-over one.
  const auto first_later = std::find(scanned.begin(), scanned.end(), later / L"later.txt");
  EXPECT_NE(std::find(scanned.begin(), first_later, targets_ + L"evil.exe"), first_later);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描结束:自定义目标");
  testing_support::PumpUntilIdle();
  page_.ScanHook = nullptr;
}

TEST_F(SystemScanRunTest, AStopInThePhaseBeforeTheWalksFinishesOnceAndSkipsTheRest) {
  TickTargets();
  // The phase of each object scanned (its statistics row); the stop comes
  // at the first object of the phase named.
  std::vector<int32_t> phases;
  auto stop_in = [&](int32_t stop_phase) {
    return [&, stop_phase](const std::wstring&) {
      phases.push_back(page_.CurrentContent());
      if (page_.CurrentContent() == stop_phase) page_.StopSystemScan();
    };
  };
  page_.ScanHook = stop_in(7);
  page_.ScanOrStop();
  EXPECT_EQ(phases, std::vector<int32_t>{7});
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:"), 1u);
  EXPECT_EQ(page_.srScanResult.TotalThreats(), 0);
  // The registry phase stopped the same way: the later phases never start.
  phases.clear();
  page_.ScanHook = stop_in(2);
  page_.StartSystemScan(L"/Registry|" + targets_, true, false, 0, false, 6);
  page_.ScanHook = nullptr;
  EXPECT_EQ(phases, std::vector<int32_t>{2});
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:注册表"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:注册表");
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
  const int32_t reports = scan_report::LastReportRequest().shown;
  page_.ScanOrStop();
  ASSERT_EQ(answers_.texts.size(), 1u);
  EXPECT_TRUE(StartsWith(answers_.texts[0], L"发现本次扫描还有威胁没有处理。")) << answers_.texts[0];
  EXPECT_EQ(page_.srScanResult.TotalThreats(), 2);
  EXPECT_EQ(scan_report::LastReportRequest().shown, reports);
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
  std::wstring first;
  int32_t content = -1;
  page_.ScanHook = [&](const std::wstring& path) {
    if (!first.empty()) return;
    first = path;
    content = page_.CurrentContent();
    page_.StopSystemScan();
  };
  page_.ScanTargetsEx(4, L"", true);
  // A module of a running process, by its path, under the memory content.
  EXPECT_EQ(content, 1);
  EXPECT_NE(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES) << text::ToUtf8(first);
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:内存");
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:内存"), 1u);
}

// A quick link that only sets the targets (as the main window's links do),
// then the 扫描 button: the run carries the link's name, not "自定义目标".
TEST_F(SystemScanRunTest, AQuickLinksTargetsRunUnderTheLinksName) {
  page_.ScanHook = [&](const std::wstring&) { page_.StopSystemScan(); };
  page_.ScanTargetsEx(6, L"", false);
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:注册表");
  page_.ScanOrStop();
  EXPECT_EQ(page_.fhFunction.Title(), L"扫描:注册表");
  EXPECT_EQ(LogsStartingWith(L"开始扫描：注册表"), 1u);
  EXPECT_EQ(LogsStartingWith(L"用户取消扫描:注册表"), 1u);
  EXPECT_EQ(page_.srScanResult.ScanHistoryEntry().Title, L"扫描取消:注册表");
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
  std::vector<std::wstring> questions;
  ucScanResult::MessageBoxHook() = [&](const std::wstring& text, UINT) {
    questions.push_back(text);
    return IDNO;
  };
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
  ucScanResult::MessageBoxHook() = nullptr;
  basDefender::SystemScanSettings().FoundAction = 0;
  ASSERT_TRUE(click_defend([] { return DefendActionsDialog() != nullptr; }));
  EXPECT_TRUE(IsWindowVisible(DefendActionsDialog()->hwnd()));
  EXPECT_EQ(DefendActionsDialog()->Action(), 0);
  DefendActionsDialog()->Unload();
  EXPECT_EQ(DefendActionsDialog(), nullptr);
  // A quick-scan start gives its targets and resets the after-scan choice.
  page_.ScanHook = [&](const std::wstring&) {
    if (!SystemScanCancelled()) page_.StopSystemScan();
  };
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

// The page during and after a run, kept as pictures (96 DPI here, 120
// through page_check_win_test.sh), and its texts fit their windows.
struct RunPictures : SystemScanRunTest {
  void TestBody() override {}
  void Run() {
    TickTargets();
    bool kept = false;
    page_.ScanHook = [&](const std::wstring&) {
      if (kept) return;
      kept = true;
      testing_support::PumpUntilIdle();
      page_check::KeepPicture(page_.hwnd(), "system-scan-running");
    };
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


