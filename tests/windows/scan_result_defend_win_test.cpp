// Acting on the rows of the scan-result control under Wine: real threat
// files found by the intake, quarantined, deleted, ignored and trusted by the
// program's own action routine; the quarantine copies restored by the
// quarantine's own restore; the question answered through the control's seam.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/exclusions.h"
#include "actions/pending_reboot.h"
#include "actions/platform_action_system.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "controls/edit/rich_edit.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/os.h"
#include "support/gui_support.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/message_box_answers.h"
#include "windows/options/threat_action_chooser.h"
#include "windows/page_frame.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/quarantine/quarantine_rows.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/scan_result/scan_report_text.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/scan_result_host.h"
#include "windows/scan_result_program.h"
#include "windows/shown_report.h"
#include "page_check.h"
#include "xdo_input.h"

namespace {
using scan_result_test::Host;
using scan_result_test::On;
using scan_result_test::Program;
using namespace scan_result;

// The control's questions and notes answered and kept.
using box_answers::Answers;

// Five found threat files, rows 0 to 4, unhandled and checked by the intake.
struct Findings {
  Program& p;
  ucScanResult& r;
  std::vector<std::wstring> files;
  std::vector<std::string> bytes;
  Findings(Program& program, ucScanResult& result) : p(program), r(result) {
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
    basDefender::SystemScanSettings().FoundAction = 0;
    r.InitScan();
    for (int i = 0; i < 5; ++i) {
      const std::wstring f = p.store.folder() + L"威胁" + std::to_wstring(i) + L".exe";
      bytes.push_back("MZ threat number " + std::to_string(i) + std::string(100 * (i + 1), 'x'));
      testing_support::WriteAll(f, bytes.back());
      files.push_back(f);
      r.AddThreat(f, true, f, 4, 0, 0, L"Trojan.Agent." + std::to_wstring(i), 2, 7, 0);
    }
  }
  ~Findings() {
    if (frmScanReport* report = ScanReportWindow()) report->Unload();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
  }
  void CheckOnly(std::initializer_list<int> rows) {
    for (int row = 0; row < r.lvScanResults.Count(); ++row) r.lvScanResults.SetItemChecked(row, false);
    for (int row : rows) r.lvScanResults.SetItemChecked(row, true);
  }
  std::wstring Stat(int row, int type) { return r.lvStatistics.SubItemText(row, type + 1); }
};

std::wstring Text(HWND window) { return dialog_driver::WindowText(window); }
bool Shown(HWND window) { return IsWindowVisible(window) != FALSE; }

TEST(ScanResultDefend, QuarantineOfTheCheckedRowsLastToFirst) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  f.CheckOnly({2, 3, 4});
  std::vector<std::wstring> progress;
  int performed = 0;
  auto c1 = On(r.Progress, [&](const std::wstring& line) { progress.push_back(line); });
  auto c2 = On(r.ActionPerformed, [&] { ++performed; });
  report_test::CloseReport();

  // The program's quarantine page is open: it shows the new records at once.
  PageFrame frame{L"Korvanta windows - quarantine", 900, 480};
  frame.AddPage(L"frmQuarantine", QuarantinePage());
  ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
  const int32_t listed = QuarantinePage().List()->Count();

  EXPECT_EQ(r.PerformDefendAction(3), 3);
  EXPECT_EQ(QuarantinePage().List()->Count(), listed + 3);
  QuarantinePage().Unload();
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"您真的要对这些文件进行操作吗？"});
  // Last row first.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0], L"正在隔离：" + f.files[4]);
  EXPECT_EQ(progress.back(), L"完成隔离勾选的威胁。");
  EXPECT_EQ(performed, 1);
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const bool acted = row >= 2;
    EXPECT_EQ(os::FileExists(f.files[row]), !acted);
    EXPECT_EQ(r.lvScanResults.SubItemText(row, kColStatusCode), acted ? L"6" : L"0");
    EXPECT_EQ(r.lvScanResults.ItemIcon(row), acted ? 2 : 0);
    if (!acted) continue;
    EXPECT_EQ(r.lvScanResults.SubItemText(row, kColStatus), L"隔离成功");
    EXPECT_EQ(r.lvScanResults.SubItemText(row, 13), L"0");
    const std::wstring id = r.lvScanResults.SubItemText(row, 10);
    ASSERT_EQ(id, r.RowItem(row)->guid);
    EXPECT_TRUE(os::FileExists(basQuarantines::GetQuarantineFilePath(id)));
    // The quarantine gives back the same bytes.
    std::wstring text;
    bool done = false, success = false;
    ThreatItemRef item = r.RowItem(row);
    EXPECT_EQ(basCoreEngine::DefendThreatActionEx(*item, basCoreEngine::kActionRestore, text,
                                                  ScanSettingsRecord{}, done, success, 0),
              5);
    EXPECT_EQ(testing_support::ReadAll(f.files[row]),
              std::vector<uint8_t>(f.bytes[row].begin(), f.bytes[row].end()));
  }
  for (int row : {0, 7}) {
    EXPECT_EQ(f.Stat(row, kStatQuarantined), L"3") << row;
    EXPECT_EQ(f.Stat(row, kStatUnhandled), L"2") << row;
    EXPECT_EQ(f.Stat(row, kStatCleaned), L"0") << row;
  }
  // The action opened the report, which shows the run.
  frmScanReport* window = ScanReportWindow();
  ASSERT_NE(window, nullptr) << "no report after the action";
  ASSERT_TRUE(testing_support::PumpUntil([&] { return Shown(window->hwnd()); }));
  EXPECT_EQ(Text(window->BoxWindow(frmScanReport::kCleanedFiles)), L"3");
  EXPECT_EQ(Text(window->BoxWindow(frmScanReport::kRemainFiles)), L"2");
  EXPECT_EQ(Text(window->BoxWindow(frmScanReport::kThreatFiles)), L"5");
  const std::wstring suggestion = Text(window->BoxWindow(frmScanReport::kSuggestion));
  EXPECT_EQ(suggestion.rfind(L"共隔离威胁：3 个，耗时： ", 0), 0u) << suggestion;
  EXPECT_TRUE(!suggestion.empty() && suggestion.back() == L'。') << suggestion;
  EXPECT_FALSE(window->PendingReboot());
  EXPECT_TRUE(window->RemainRed());
  // Ctrl+A in a read-only box selects its whole text (a real key press).
  HWND box = window->BoxWindow(frmScanReport::kSuggestion);
  SendMessageW(box, EM_SETSEL, 0, 0);
  xdo::BringToFront(window->hwnd());
  SetFocus(box);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return GetFocus() == box; }, 5000));
  EXPECT_TRUE(xdo::ChordUntil(
      box, L"ctrl+a",
      [](const std::function<bool()>& done) { return testing_support::PumpUntil(done, 5000); }, [&] {
        DWORD from = 0, to = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return from == 0 && to == static_cast<DWORD>(GetWindowTextLengthW(box));
      })) << "Ctrl+A did not select the suggestion";
  EXPECT_TRUE(Shown(window->cmdDoAction()));
  EXPECT_EQ(Text(window->cmdDoAction()), L"处理勾选(&D)！");
  EXPECT_FALSE(Shown(window->cmdReportUnknown()));
  EXPECT_EQ(window->Detail().Text().find(L"澄岚工坊-卫犀(Korvanta) 扫描威胁日志记录"), 0u);
  EXPECT_NE(window->Detail().Text().find(L"对象: " + f.files[4]), std::wstring::npos);
  // Read-only, so it keeps no undo of its text.
  EXPECT_FALSE(SendMessageW(window->Detail().hwnd(), EM_CANUNDO, 0, 0));
  window->ShowPage(2);
  EXPECT_TRUE(Shown(window->picDescription()));
  EXPECT_FALSE(Shown(window->picBasic()));
  SendMessageW(window->cmdCancel(), BM_CLICK, 0, 0);
  EXPECT_EQ(ScanReportWindow(), nullptr);
  // Opened again, its "处理勾选" acts on the rows of this control (the window
  // it came from), not on the system-scan page's.
  r.ShowScanReportEx();
  window = ScanReportWindow();
  ASSERT_NE(window, nullptr);
  f.CheckOnly({0});
  SendMessageW(window->cmdDoAction(), BM_CLICK, 0, 0);
  EXPECT_EQ(ScanReportWindow(), nullptr) << "the report stayed open under the dialog";
  frmDefendActions* dialog = DefendActionsDialog();
  ASSERT_NE(dialog, nullptr);
  SendMessageW(dialog->daAction().OptionButton(4), BM_CLICK, 0, 0);
  SendMessageW(dialog->cmdConfirm(), BM_CLICK, 0, 0);
  EXPECT_EQ(DefendActionsDialog(), nullptr);
  EXPECT_EQ(r.lvScanResults.SubItemText(0, kColStatusCode), L"4") << "ignored";
  EXPECT_EQ(r.lvScanResults.SubItemText(1, kColStatusCode), L"0");
  const auto after = report_test::TakeReport();
  ASSERT_TRUE(after) << "no report after the action";
  // The report after acting keeps the scan's own start and duration.
  EXPECT_EQ(after->start_time, r.StartTimeText());
}

// A running program of the test build in place of a threat file: readable
// (its backup is made), but no handle to close frees it for deletion.
struct RunningCopy {
  PROCESS_INFORMATION pi{};
  explicit RunningCopy(const std::wstring& path) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring keeper = self;
    keeper = keeper.substr(0, keeper.find_last_of(L'\\') + 1) + L"wine_hold.exe";
    if (!CopyFileW(keeper.c_str(), path.c_str(), FALSE)) return;
    std::wstring command = L"\"" + path + L"\" 120";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;  // its "ready" goes nowhere
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi))
      pi = {};
  }
  ~RunningCopy() {
    if (!pi.hProcess) return;
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  bool ok() const { return pi.hProcess != nullptr; }
};

// A delete that must wait for a restart: the summary says so and the report
// offers the restart.
// A delete from the results, a click on the result's 删除 button, backs the
// files up into the quarantine: the quarantine page open beside shows their
// records at once, with its count.
TEST(ScanResultDefend, ADeleteShowsItsBackupsOnTheOpenQuarantinePage) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  f.CheckOnly({0, 3});
  PageFrame frame{L"Korvanta windows - quarantine", 900, 480};
  frame.AddPage(L"frmQuarantine", QuarantinePage());
  ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
  controls::ucListView& list = *QuarantinePage().List();
  ASSERT_EQ(list.Count(), 0);
  // Beside the results, not under them: the display gives a click to the
  // window it shows at the point.
  RECT results{};
  GetWindowRect(h.form->hwnd(), &results);
  SetWindowPos(frame.hwnd(), nullptr, results.right + 10, results.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The commands as a finished scan leaves them; the action ends with its
  // report (one an earlier test left is closed first).
  r.SetListState(true);
  if (frmScanReport* earlier = ScanReportWindow()) earlier->Unload();
  HWND bar = r.tbThreats.ToolbarWindow();
  RECT button{};
  ASSERT_TRUE(SendMessageW(bar, TB_GETRECT, kCmdDelete, reinterpret_cast<LPARAM>(&button)));
  ASSERT_TRUE(xdo::Click(bar, (button.left + button.right) / 2, (button.top + button.bottom) / 2));
  ASSERT_TRUE(testing_support::PumpUntil([] { return ScanReportWindow() != nullptr; }, 30000))
      << "the click on 删除 acted on nothing";
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"您真的要对这些文件进行操作吗？"});
  for (int row : {0, 3}) EXPECT_FALSE(os::FileExists(f.files[row])) << row;
  for (int row : {1, 2, 4}) EXPECT_TRUE(os::FileExists(f.files[row])) << row;
  ASSERT_EQ(list.Count(), 2);
  std::vector<std::wstring> listed = {list.SubItemText(0, quarantine_page::kColFile),
                                      list.SubItemText(1, quarantine_page::kColFile)};
  std::sort(listed.begin(), listed.end());
  std::vector<std::wstring> deleted = {f.files[0], f.files[3]};
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(listed, deleted);
  EXPECT_EQ(list.ColumnText(quarantine_page::kColFile), L"文件 (共2)");
  QuarantinePage().Unload();
}

TEST(ScanResultDefend, ADeleteLeftForTheRestartOffersTheRestart) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  basDefender::SystemScanSettings().FailedAction = 1;
  struct Scheduling : action_test::PlatformActionSystemWith {
    std::vector<std::wstring> paths;
    bool DeleteAtRestart(const std::wstring& path) override {
      paths.push_back(path);
      return true;
    }
  } system;
  const std::vector<std::wstring>& scheduled = system.paths;
  RunningCopy running(f.files[1]);
  ASSERT_TRUE(running.ok());
  f.CheckOnly({1});
  report_test::CloseReport();
  EXPECT_EQ(r.PerformDefendAction(2), 1);
  EXPECT_EQ(scheduled, std::vector<std::wstring>{f.files[1]});
  EXPECT_EQ(r.lvScanResults.SubItemText(1, 13), L"1");
  EXPECT_EQ(r.lvScanResults.ItemIcon(1), 1);
  EXPECT_NE(r.lvScanResults.SubItemText(1, kColStatus).find(L"Windows重启后自动删除"),
            std::wstring::npos);
  // The file's copy is in quarantine before anything removes it.
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  EXPECT_EQ(basQuarantines::Quarantines().Items[0].SourcePath, f.files[1]);
  // The report offers the restart; pressing it raises Reboot and closes it.
  frmScanReport* window = ScanReportWindow();
  ASSERT_NE(window, nullptr) << "no report after the action";
  EXPECT_TRUE(window->PendingReboot());
  EXPECT_NE(Text(window->BoxWindow(frmScanReport::kSuggestion))
                .find(L"其中 1 个需要重新启动Windows以实现清除。"),
            std::wstring::npos);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return Shown(window->cmdDoAction()); }));
  EXPECT_EQ(Text(window->cmdDoAction()), L"重启清除(&R)！");
  int reboots = 0;
  auto c = On(r.Reboot, [&] { ++reboots; });
  SendMessageW(window->cmdDoAction(), BM_CLICK, 0, 0);
  EXPECT_EQ(reboots, 1);
  EXPECT_EQ(ScanReportWindow(), nullptr);
}

// A quarantine that fails (the quarantine folder cannot be made) is not
// counted: neither in the statistics nor in the summary or the report, which
// says it failed; the one that succeeded is.
TEST(ScanResultDefend, AFailedQuarantineIsNotCounted) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  basDefender::SystemScanSettings().FailedAction = 0;
  f.CheckOnly({3});
  report_test::CloseReport();
  EXPECT_EQ(r.PerformDefendAction(3), 1);
  const auto first = report_test::TakeReport();
  ASSERT_TRUE(first) << "no report after the action";
  EXPECT_EQ(first->cleaned, L"1");
  // The quarantine folder's place taken by a file: no copy can be made.
  const std::wstring folder = basQuarantines::GetQuarantineFolder();
  for (const QuarantineRecord& q : basQuarantines::Quarantines().Items)
    os::RemoveFile(q.QuarantineFile);
  ASSERT_TRUE(os::RemoveFolder(folder.substr(0, folder.size() - 1)));
  testing_support::WriteAll(folder.substr(0, folder.size() - 1), "not a folder");
  basQuarantines::ResetQuarantines();
  f.CheckOnly({1, 2});
  EXPECT_EQ(r.PerformDefendAction(3), 2);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(os::FileExists(f.files[row]));
    EXPECT_EQ(r.lvScanResults.ItemIcon(row), 0);
  }
  EXPECT_EQ(f.Stat(0, kStatQuarantined), L"1");
  EXPECT_EQ(f.Stat(0, kStatUnhandled), L"4");
  const auto second = report_test::TakeReport();
  ASSERT_TRUE(second) << "no report after the action";
  EXPECT_EQ(second->cleaned, L"0");
  EXPECT_EQ(second->suggestion.rfind(L"共隔离威胁：0 个，耗时： ", 0), 0u)
      << second->suggestion;
  EXPECT_NE(second->suggestion.find(L"另有 2 个失败。"), std::wstring::npos)
      << second->suggestion;
  os::RemoveFile(folder.substr(0, folder.size() - 1));
}

TEST(ScanResultDefend, IgnoreNoAndNothingChecked) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  // No to the question: nothing changes, no line is written.
  const int logs = r.lvLogs.Count();
  answers.answer = IDNO;
  f.CheckOnly({0, 1});
  EXPECT_EQ(r.PerformDefendAction(4), 0);
  EXPECT_EQ(r.lvLogs.Count(), logs);
  EXPECT_EQ(r.lvScanResults.SubItemText(0, kColStatusCode), L"0");
  // Yes: two rows ignored, only "未清除" falls.
  answers.answer = IDYES;
  report_test::CloseReport();
  EXPECT_EQ(r.PerformDefendAction(4), 2);
  EXPECT_EQ(f.Stat(0, kStatUnhandled), L"3");
  EXPECT_EQ(f.Stat(0, kStatCleaned), L"0");
  EXPECT_EQ(f.Stat(0, kStatQuarantined), L"0");
  EXPECT_EQ(r.lvScanResults.ItemIcon(0), 4);
  EXPECT_TRUE(os::FileExists(f.files[0]));
  const auto ignored = report_test::TakeReport();
  ASSERT_TRUE(ignored) << "no report after the action";
  EXPECT_EQ(ignored->suggestion.rfind(L"共忽略威胁：2 个", 0), 0u) << ignored->suggestion;
  // Nothing checked.
  f.CheckOnly({});
  answers.asked.clear();
  EXPECT_EQ(r.PerformDefendAction(1), 0);
  EXPECT_EQ(answers.asked, (std::vector<std::wstring>{L"您真的要对这些文件进行操作吗？",
                                                      L"请勾选要处理的威胁"}));
  // Every row without the question over an empty list: silent.
  answers.asked.clear();
  r.lvScanResults.Clear();
  EXPECT_EQ(r.PerformDefendAction(4, true, false), 0);
  EXPECT_TRUE(answers.asked.empty());
}

// Without repair data the clean command says once that the files it would
// repair are quarantined, and each such file ends in quarantine whole (never
// deleted or left for the restart without its copy).
TEST(ScanResultDefend, CleanWithoutRepairDataSaysSoOnceAndQuarantines) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  basRecoverInfectedFiles::ResetRepairRecipes();
  for (int row : {1, 2, 3}) r.RowItem(row)->StreamIndex = 2;
  f.CheckOnly({1, 2, 3});
  EXPECT_EQ(r.PerformDefendAction(1), 3);
  int notes = 0;
  for (int32_t i = 0; i < r.lvLogs.Count(); ++i)
    if (r.lvLogs.SubItemText(i, 1) == basCoreEngine::kNoRepairDataNote) ++notes;
  EXPECT_EQ(notes, 1);
  for (int row : {1, 2, 3}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(r.lvScanResults.SubItemText(row, kColStatusCode), L"6");
    EXPECT_FALSE(os::FileExists(f.files[row]));
    std::vector<uint8_t> back;
    ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(
                  basQuarantines::GetQuarantineFilePath(r.RowItem(row)->guid), back),
              3);
    EXPECT_EQ(back, std::vector<uint8_t>(f.bytes[row].begin(), f.bytes[row].end()));
  }
  EXPECT_TRUE(basPendingRebootFiles::PendingRebootFiles().Items.empty());
}

TEST(ScanResultDefend, TrustPutsTheFilesOnTheUserExclusionList) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  Answers answers;
  basExcludeFiles::ResetExcludeFiles();
  f.CheckOnly({});
  r.RunMenuEntry(L"mnuVirOpAddToExcludeChecked");
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"请勾选要添加到信任区域的文件"});
  // The trusted-files page, when open, lists the new entry at once.
  PageFrame frame{L"Korvanta windows - trusted", 900, 480};
  frame.AddPage(L"frmExcludeFileList", ExcludeFileListPage());
  ASSERT_TRUE(frame.ShowPage(L"frmExcludeFileList"));
  const int32_t listed = ExcludeFileListPage().List()->Count();
  f.CheckOnly({3});
  r.RunMenuEntry(L"mnuVirOpAddToExcludeChecked");
  EXPECT_EQ(ExcludeFileListPage().List()->Count(), listed + 1);
  ExcludeFileListPage().Unload();
  EXPECT_EQ(r.lvScanResults.ItemIcon(3), kRowIconTrusted);
  EXPECT_EQ(r.lvScanResults.SubItemText(3, kColStatusCode), L"4");
  EXPECT_NE(basExcludeFiles::FindExclude(basExcludeFiles::UserExcludeList(), f.files[3]), -1);
  EXPECT_EQ(basExcludeFiles::FindExclude(basExcludeFiles::UserExcludeList(), f.files[2]), -1);
  EXPECT_TRUE(os::FileExists(f.files[3]));
  basExcludeFiles::ResetExcludeFiles();
}

// The defend-action dialog: no action refused by the chooser's own message,
// "ask" not offered, the dialog out of the way before the result list's
// question, and every showing fresh.
TEST(ScanResultDefend, TheDefendActionDialog) {
  Program p;
  Host h;
  auto& r = *h.result;
  Findings f(p, r);
  f.CheckOnly({});  // "All" reaches every row all the same
  // The result list's question before it acts: the dialog is out of the way by then.
  // The dialog's own message comes first, then the list's question.
  Answers answers;
  const std::vector<std::wstring>& asked = answers.asked;
  bool visible_when_asked = true;
  answers.seen = [&](const std::wstring&) {
    visible_when_asked = DefendActionsDialog() && Shown(DefendActionsDialog()->hwnd());
  };
  auto statuses = [&] {
    std::vector<std::wstring> codes;
    for (int row = 0; row < r.lvScanResults.Count(); ++row)
      codes.push_back(r.lvScanResults.SubItemText(row, kColStatusCode));
    return codes;
  };
  const std::vector<std::wstring> found = statuses();
  HWND form = ShowDefendActions(h.form->hwnd(), true, &r);
  ASSERT_NE(form, nullptr);
  frmDefendActions* dialog = DefendActionsDialog();
  ASSERT_TRUE(testing_support::PumpUntil([&] { return Shown(form); }));
  EXPECT_EQ(dialog->Action(), 0);
  EXPECT_FALSE(IsWindowEnabled(dialog->daAction().OptionButton(0)));
  // OK with nothing real ticked: the message alone, and the dialog stays.
  SendMessageW(dialog->cmdConfirm(), BM_CLICK, 0, 0);
  EXPECT_EQ(asked, std::vector<std::wstring>{L"请选择动作！"});
  ASSERT_EQ(DefendActionsDialog(), dialog);
  EXPECT_EQ(statuses(), found);
  // "忽略(&I)": handed on to the rows with All, the dialog hidden first, then gone.
  SendMessageW(dialog->daAction().OptionButton(4), BM_CLICK, 0, 0);
  SendMessageW(dialog->cmdConfirm(), BM_CLICK, 0, 0);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"请选择动作！", L"您真的要对这些文件进行操作吗？"}));
  EXPECT_FALSE(visible_when_asked);
  EXPECT_EQ(statuses(), std::vector<std::wstring>(f.files.size(), L"4"));
  EXPECT_EQ(DefendActionsDialog(), nullptr);
  if (frmScanReport* report = ScanReportWindow()) report->Unload();
  // A second showing starts without an action; cancel hands nothing on.
  ShowDefendActions(h.form->hwnd(), false, &r);
  ASSERT_NE(DefendActionsDialog(), nullptr);
  EXPECT_EQ(DefendActionsDialog()->Action(), 0);
  for (int i = 1; i < ucKorvantaAction::kRows; ++i)
    EXPECT_EQ(SendMessageW(DefendActionsDialog()->daAction().OptionButton(i), BM_GETCHECK, 0, 0),
              BST_UNCHECKED)
        << i;
  SendMessageW(DefendActionsDialog()->cmdCancel(), BM_CLICK, 0, 0);
  EXPECT_EQ(DefendActionsDialog(), nullptr);
  EXPECT_EQ(asked.size(), 2u);
  testing_support::PumpUntilIdle();
}

// The report after a scan that found many worms suggests the safe mode in
// a sentence longer than its box is wide: the box wraps it and every word
// stays inside, to "再次扫描。", at 96 and 120 DPI (the page check runs at
// both; the picture is kept for looking at).
TEST(PageCheck, ScanReportSuggestionShowsWhole) {
  Program p;
  Host h;
  auto& r = *h.result;
  basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
  basDefender::SystemScanSettings().FoundAction = 0;
  r.InitScan();
  for (int i = 0; i < 11; ++i) {
    const std::wstring f = p.File(L"蠕虫" + std::to_wstring(i) + L".exe");
    r.AddAllStatistics(7);
    r.AddThreat(f, true, f, 40, 0, 0, L"Worm.Autorun." + std::to_wstring(i), 2, 7, 0);
  }
  r.StopStatistics();
  r.ShowScanReportEx();
  frmScanReport* window = ScanReportWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return Shown(window->hwnd()); }));
  testing_support::PumpUntilIdle();
  HWND box = window->BoxWindow(frmScanReport::kSuggestion);
  const std::wstring suggestion = Text(box);
  ASSERT_EQ(suggestion, std::wstring(scan_report::kCleanNow) + scan_report::kSafeModeAdvice);
  // Every character lies inside the box's text area (one past the right
  // edge is what a line that runs on past the box reports).
  RECT area{};
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  const int last = static_cast<int>(suggestion.size()) - 1;
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE glyph{};
  GetTextExtentPoint32W(dc, &suggestion[static_cast<size_t>(last)], 1, &glyph);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  for (int at : {0, last}) {
    const LRESULT place = SendMessageW(box, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
    const int x = static_cast<short>(LOWORD(place)), y = static_cast<short>(HIWORD(place));
    EXPECT_GE(x, area.left) << at;
    EXPECT_LE(x + (at == last ? glyph.cx : 0), area.right) << "character " << at << " is cut";
    EXPECT_GE(y, area.top) << at;
  }
  // The lines the wrap made show in the box, or within reach of its scroll bar.
  const int lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  EXPECT_GE(lines, 2) << "the suggestion was not wrapped";
  const LRESULT end = SendMessageW(box, EM_POSFROMCHAR, static_cast<WPARAM>(last), 0);
  EXPECT_LE(static_cast<short>(HIWORD(end)) + metrics.tmHeight, area.bottom)
      << "the last line lies below the box";
  EXPECT_NE(page_check::KeepPicture(window->hwnd(), "scan-report-suggestion"), L"");
  window->Unload();
}

}  // namespace
