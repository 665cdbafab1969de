// Findings going into the scan-result control under Wine, with the program's
// real pieces: the shipped threat-type settings, the level presets of the
// scan settings, the threat collection, the threat action routine on real
// files, the history store read back by its own reader, and Wine's open-file
// and folder dialogs filled the way a user fills them. Also discarding rows
// (the question answered by pressing its buttons) and reporting them.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/pending_threats.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "controls/folder_browser_step.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview_support.h"
#include "controls/modal_dialog_driver.h"
#include "detection/threat_names.h"
#include "detection/threat_types_config.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/program_folders.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "windows/history_page_fixture.h"
#include "windows/main/main_window_services.h"
#include "windows/pending_threats/pending_threat_rows.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_report_text.h"
#include "windows/shown_report.h"
#include "windows/scan_result_host.h"
#include "windows/scan_result_program.h"
#include "windows/threat_item/threat_item.h"

namespace {
using dialog_driver::ModalDriver;
using dialog_driver::ThreadDialogs;
using scan_result_test::Host;
using scan_result_test::On;
using testing_support::PumpUntilIdle;
using namespace scan_result;

using scan_result_test::Program;

std::vector<std::wstring> Row(controls::ucListView& list, int row) {
  std::vector<std::wstring> cells;
  for (int c = 0; c < list.ColumnCount(); ++c) cells.push_back(list.SubItemText(row, c));
  return cells;
}

// Statistics row as the list shows it: columns 1 to 12.
std::vector<std::wstring> Counters(ucScanResult& r, int row) {
  std::vector<std::wstring> cells;
  for (int c = 1; c <= 12; ++c) cells.push_back(r.lvStatistics.SubItemText(row, c));
  return cells;
}

std::vector<std::wstring> Shown(std::initializer_list<std::pair<int, int>> set) {
  std::vector<std::wstring> cells(12, L"0");
  for (auto [column, value] : set) cells[static_cast<size_t>(column - 1)] = std::to_wstring(value);
  return cells;
}

TEST(ScanResultIntake, CleanObjectsRaiseOnlyTheirKindAndTheActualTotal) {
  Program p;
  Host h;
  auto& r = *h.result;
  r.InitScan();
  for (int row = 0; row < 9; ++row) EXPECT_EQ(Counters(r, row), Shown({})) << row;
  // A program file in the files row, a mail file in the memory row.
  r.AddThreat(p.File(L"clean.exe"), false, L"clean.exe", 0, 0, 0, L"", 2, 7, 0);
  r.AddThreat(L"C:\\mail\\inbox.eml", false, L"inbox.eml", 0, 0, 0, L"", 23, 1, 0);
  EXPECT_EQ(Counters(r, 0), Shown({{7, 1}, {8, 1}, {12, 2}}));
  EXPECT_EQ(Counters(r, 7), Shown({{7, 1}, {12, 1}}));
  EXPECT_EQ(Counters(r, 1), Shown({{8, 1}, {12, 1}}));
  EXPECT_EQ(Counters(r, 2), Shown({}));
  EXPECT_EQ(r.TotalScanStatistics().lngTotalMailFileCount, 1);
  EXPECT_EQ(r.lvScanResults.Count(), 0);
  EXPECT_EQ(r.lvLogs.Count(), 0);
  // Scanned objects and a content outside the rows.
  r.AddAllStatistics(7);
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 1), L"1");
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 1), L"1");
  r.SetScanStatistics(9, kStatTotal, true);  // logged, nothing changes
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 1), L"1");
  // A new run starts from zero, and the report names its start to the second.
  auto clock = [](const os::LocalTime& t) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::wstring(text);
  };
  const std::wstring before = clock(os::Now());
  r.InitScan();
  const std::wstring after = clock(os::Now());
  EXPECT_TRUE(r.StartTimeText() == before || r.StartTimeText() == after)
      << text::ToUtf8(r.StartTimeText()) << " " << text::ToUtf8(before);
  EXPECT_EQ(Counters(r, 0), Shown({}));
  EXPECT_EQ(r.TotalScanStatistics().lngTotalActualFileCount, 0);
}

// During a run the cells wait for a flush (the page's timer); the counts go
// on in memory, and the end of the hold shows them exactly.
TEST(ScanResultIntake, HeldStatisticsShowTheCountsAtEachFlushAndAtTheEnd) {
  Program p;
  Host h;
  auto& r = *h.result;
  r.InitScan();
  r.AddThreat(p.File(L"clean.exe"), false, L"clean.exe", 0, 0, 0, L"", 2, 7, 0);
  ASSERT_EQ(Counters(r, 0), Shown({{7, 1}, {12, 1}}));
  // A new run while held: the last run's numbers stay until the flush.
  r.SetDeferStatistics(true);
  r.InitScan();
  r.AddAllStatistics(7);
  r.AddThreat(p.File(L"clean.exe"), false, L"clean.exe", 0, 0, 0, L"", 2, 7, 0);
  EXPECT_EQ(Counters(r, 0), Shown({{7, 1}, {12, 1}}));
  EXPECT_EQ(r.TotalScanStatistics().lngTotalFiles, 1);
  r.FlushStatistics();
  EXPECT_EQ(Counters(r, 0), Shown({{1, 1}, {7, 1}, {12, 1}}));
  EXPECT_EQ(Counters(r, 7), Shown({{1, 1}, {7, 1}, {12, 1}}));
  EXPECT_EQ(Counters(r, 1), Shown({}));
  // Counted after the last flush: shown when the hold ends.
  r.AddAllStatistics(1);
  r.AddThreat(L"C:\\mail\\inbox.eml", false, L"inbox.eml", 0, 0, 0, L"", 23, 1, 0);
  EXPECT_EQ(Counters(r, 1), Shown({}));
  r.SetDeferStatistics(false);
  EXPECT_EQ(Counters(r, 0), Shown({{1, 2}, {7, 1}, {8, 1}, {12, 2}}));
  EXPECT_EQ(Counters(r, 1), Shown({{1, 1}, {8, 1}, {12, 1}}));
  // Not held: every count is shown at once again.
  r.AddAllStatistics(7);
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 1), L"2");
}

TEST(ScanResultIntake, FindingsByTheTable) {
  Program p;
  Host h;
  auto& r = *h.result;
  r.InitScan();
  auto& settings = basDefender::SystemScanSettings();
  const std::wstring deleted = p.File(L"删除.exe");
  struct Case {
    const wchar_t* what;
    std::wstring file;
    const wchar_t* name;
    int32_t index;
    int32_t mask, found_action;
    bool row;          // a threat row is added
    int32_t status;    // its status
    bool file_stays;   // the file is still there afterwards
  } cases[] = {
      {L"outside the mask", p.File(L"ad.exe"), L"Adware.Foo.a", 3, 1, 0, false, 0, true},
      {L"ordinary, ask", p.File(L"trojan.exe"), L"Trojan.Agent.a", 4, 7, 0, true, 0, true},
      {L"heuristic index", p.File(L"heur.exe"), L"Packed.Odd", -1, 15, 2, true, 4, true},
      {L"heuristic name", p.File(L"susp.exe"), L"Heur/Susp.Gen", 5, 15, 2, true, 4, true},
      {L"application", p.File(L"app.exe"), L"Application.X", 6, 15, 2, true, 4, true},
      {L"delete at once", deleted, L"Trojan.Agent.b", 7, 7, 2, true, 2, false},  // deleted
  };
  int32_t rows = 0, listed = 0;
  for (const Case& c : cases) {
    settings.ThreatUnifiedTypes = c.mask;
    settings.FoundAction = c.found_action;
    const int32_t logs = r.lvLogs.Count();
    r.AddThreat(c.file, true, c.file, c.index, 0, 0, c.name, 2, 7, 0);
    if (!c.row) {
      EXPECT_EQ(r.lvScanResults.Count(), rows) << c.what;
      ASSERT_EQ(r.lvLogs.Count(), logs + 1) << c.what;
      EXPECT_EQ(r.lvLogs.SubItemText(logs, 1), IgnoredByRuleLine(c.name, c.file)) << c.what;
      EXPECT_EQ(r.lvLogs.ItemIcon(logs), kLogIgnored);
      continue;
    }
    ++listed;
    ASSERT_EQ(r.lvScanResults.Count(), ++rows) << c.what;
    const int row = rows - 1;
    const auto cells = Row(r.lvScanResults, row);
    const size_t slash = c.file.find_last_of(L'\\');
    EXPECT_EQ(cells[0], c.file.substr(slash + 1)) << c.what;
    EXPECT_EQ(cells[1], c.name);
    EXPECT_EQ(cells[2], basCoreEngine::GetThreatCategoryText(c.name, c.index));
    EXPECT_EQ(cells[3], basCoreEngine::GetThreatStatusName(c.status)) << c.what;
    EXPECT_EQ(cells[4], L"系统扫描");
    EXPECT_EQ(cells[6], c.file.substr(0, slash));
    EXPECT_EQ(cells[7], c.file);
    EXPECT_EQ(cells[8], std::to_wstring(c.index));
    EXPECT_EQ(cells[9], std::to_wstring(c.status)) << c.what;
    EXPECT_EQ(cells[10], L"");
    EXPECT_EQ(cells[11], L"2");
    EXPECT_EQ(cells[12], std::to_wstring(basCoreEngine::FoundThreats().Count()));
    EXPECT_EQ(cells[14], L"7");
    EXPECT_EQ(r.lvScanResults.ItemChecked(row), c.status == 0) << c.what;
    EXPECT_EQ(r.lvScanResults.ItemIcon(row), 0);
    EXPECT_EQ(r.RowItem(row), basCoreEngine::FoundThreats().Item(basCoreEngine::FoundThreats().Count()));
    EXPECT_EQ(os::FileExists(c.file), c.file_stays) << c.what;
    // "发现威胁[...]" then "威胁处理：..." with the status's log kind.
    ASSERT_EQ(r.lvLogs.Count(), logs + 2) << c.what;
    EXPECT_EQ(r.lvLogs.SubItemText(logs, 1), L"发现威胁[" + std::wstring(c.name) + L"]，文件：" + c.file);
    EXPECT_EQ(r.lvLogs.SubItemText(logs + 1, 1),
              L"威胁处理：" + basCoreEngine::GetThreatStatusName(c.status) + L"，文件：" + c.file);
    EXPECT_EQ(r.lvLogs.ItemIcon(logs + 1), LogKindImage(GetStatusLogType(c.status)));
  }
  // Every listed threat is counted as found; the one deleted at once as
  // deleted, not as unhandled.
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 2), std::to_wstring(listed));
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 3), std::to_wstring(listed - 1));
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 3), std::to_wstring(listed - 1));
  EXPECT_EQ(r.lvScanResults.ColumnText(0), L"文件 (共5)");
  // The counts over the rows.
  EXPECT_EQ(r.GetRemainThreatCount(false), 1);
  EXPECT_EQ(r.GetThreatTypeCount(false, 4), 3);
  EXPECT_EQ(r.GetUnknownRemainThreatCount(), 1);  // the ignored heuristic row
  r.ShowScanResult();
  EXPECT_EQ(testing_support::MainCalls().back(), L"ShowSysTrayPopup 扫描完成，发现威胁 5 个");
  // A defend action booked by the detail window.
  r.UpdateStatistics(3, 7, true);
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 5), L"1");
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 3), std::to_wstring(listed - 2));
  // Rows follow their items' states.
  ThreatItemRef first = r.RowItem(0);
  first->ThreatStatus = 3;
  first->ActionResult = L"已隔离到隔离区";
  first->guid = L"{0A1B}";
  r.UpdateResultList();
  EXPECT_EQ(r.lvScanResults.SubItemText(0, 9), L"3");
  EXPECT_EQ(r.lvScanResults.SubItemText(0, 3), L"已隔离到隔离区");
  EXPECT_EQ(r.lvScanResults.SubItemText(0, 10), L"{0A1B}");
}

// A real click on a tab and on a row's check box, on what the intake wrote.
TEST(ScanResultIntake, PagesShowWhatCameInToRealClicks) {
  Program p;
  Host h;
  auto& r = *h.result;
  r.InitScan();
  basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
  const std::wstring f = p.File(L"点击.exe");
  r.AddAllStatistics(7);
  r.AddThreat(f, true, f, 4, 0, 0, L"Trojan.Agent.c", 2, 7, 0);
  PumpUntilIdle();
  auto click_tab = [&](int tab) {
    RECT rc{};
    SendMessageW(r.tabItems.TabCtrlhWnd(), TCM_GETITEMRECT, tab - 1, reinterpret_cast<LPARAM>(&rc));
    listview_test::MoveTo(r.tabItems.TabCtrlhWnd(), (rc.left + rc.right) / 2,
                          (rc.top + rc.bottom) / 2);
    listview_test::Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    return testing_support::PumpUntil([&] { return r.FrontPage() == tab; });
  };
  ASSERT_TRUE(click_tab(3)) << "the statistics tab did not come forward";
  EXPECT_TRUE(IsWindowVisible(r.lvStatistics.ListHwnd()));
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 1), L"1");   // scanned
  EXPECT_EQ(r.lvStatistics.SubItemText(7, 2), L"1");   // found
  EXPECT_EQ(r.lvStatistics.SubItemText(0, 12), L"1");  // actual total
  ASSERT_TRUE(click_tab(2)) << "the event tab did not come forward";
  EXPECT_TRUE(IsWindowVisible(r.lvLogs.ListHwnd()));
  ASSERT_EQ(r.lvLogs.Count(), 2);
  EXPECT_EQ(r.lvLogs.SubItemText(1, 1), L"威胁处理：(请马上清除！)，文件：" + f);
  ASSERT_TRUE(click_tab(1)) << "the threat tab did not come forward";
  // The new row came checked; a click on its box unchecks it.
  ASSERT_TRUE(r.lvScanResults.ItemChecked(0));
  RECT box{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(r.lvScanResults.ListHwnd(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&box));
  listview_test::MoveTo(r.lvScanResults.ListHwnd(), box.left + 8, (box.top + box.bottom) / 2);
  listview_test::Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  EXPECT_TRUE(testing_support::PumpUntil([&] { return !r.lvScanResults.ItemChecked(0); }))
      << "the check box click did not reach the row";
}

TEST(ScanResultIntake, ReportAfterTheScan) {
  Program p;
  Host h;
  auto& r = *h.result;
  report_test::CloseReport();
  r.SetScanTargets(L"/Memory|" + p.store.folder());
  r.InitScan();
  r.StopStatistics();
  r.ShowScanReportEx();
  const auto clean = report_test::TakeReport();
  ASSERT_TRUE(clean) << "no report opened";
  EXPECT_EQ(clean->suggestion, scan_report::kNoThreats);
  EXPECT_FALSE(clean->do_action_shown);
  EXPECT_FALSE(clean->report_unknown_shown);
  EXPECT_NE(clean->text.find(L"内存区域: 是\r\n注册表:   否\r\n"), std::wstring::npos);
  // Eleven unhandled worms, one heuristic finding.
  basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
  for (int i = 0; i < 11; ++i) {
    const std::wstring f = p.File(L"worm" + std::to_wstring(i) + L".exe");
    r.AddThreat(f, true, f, 9, 0, 0, L"Worm.Net.a", 2, 7, 0);
  }
  const std::wstring heur = p.File(L"heur.exe");
  r.AddThreat(heur, true, heur, -1, 0, 0, L"Heur/Susp.x", 2, 7, 0);
  r.ShowScanReportEx();
  const auto found = report_test::TakeReport();
  ASSERT_TRUE(found) << "no report opened";
  EXPECT_EQ(found->remaining, L"11");
  EXPECT_EQ(r.GetUnknownRemainThreatCount(), 1);
  EXPECT_EQ(found->suggestion, std::wstring(scan_report::kCleanNow) + scan_report::kSafeModeAdvice);
  EXPECT_TRUE(found->report_unknown_shown);
  EXPECT_TRUE(found->do_action_shown);
  EXPECT_EQ(found->do_action_caption, scan_report::kHandleCheckedCaption);
  EXPECT_TRUE(found->remain_red);
  EXPECT_NE(found->text.find(L"对象: " + heur + L"\r\n威胁: Heur/Susp.x\r\n状态: " +
                             basCoreEngine::GetThreatStatusName(4) + L"\r\n\r\n"),
            std::wstring::npos);
  EXPECT_NE(found->text.find(L"    未处理:    11/12 个\r\n"), std::wstring::npos);
}

TEST(ScanResultIntake, TheSameFileTwice) {
  Program p;
  const std::wstring file = p.File(L"again.exe");
  // Real-time view: the waiting item is not listed again.
  {
    Host h;
    h.result->SetThreatScanMethod(kRealTimeShield);
    basDefender::RealtimeShieldSettings().FoundAction = 0;
    for (int i = 0; i < 2; ++i)
      h.result->AddThreat(file, true, file, 4, 0, 0, L"Trojan.Agent.a", 2, 7, kRealTimeShield);
    EXPECT_EQ(h.result->lvScanResults.Count(), 1);
    EXPECT_EQ(h.result->lvStatistics.SubItemText(0, 2), L"2");  // counted before the check
  }
  // On-demand scan: a second row, on the stored item.
  Host h;
  for (int i = 0; i < 2; ++i)
    h.result->AddThreat(file, true, file, 4, 0, 0, L"Trojan.Agent.a", 2, 7, kOnDemandScan);
  ASSERT_EQ(h.result->lvScanResults.Count(), 2);
  ThreatItemRef stored = basCoreEngine::FoundThreats().Find(basCoreEngine::GetThreatKey(0, file));
  ASSERT_TRUE(stored);
  EXPECT_EQ(h.result->RowItem(0), stored);
  EXPECT_EQ(h.result->RowItem(1), stored);
  EXPECT_EQ(h.result->lvScanResults.SubItemText(1, 12),
            std::to_wstring(stored->CollectionIndex));
  // An existing item by its position.
  h.result->AddThreat(file, true, file, 4, 0, 0, L"Trojan.Agent.a", 2, 7, kOnDemandScan,
                      stored->CollectionIndex);
  ASSERT_EQ(h.result->lvScanResults.Count(), 3);
  EXPECT_EQ(h.result->lvScanResults.SubItemText(2, 12), std::to_wstring(stored->CollectionIndex));
}

TEST(ScanResultIntake, EventLogKeepsItsFirstLine) {
  Program p;
  Host h;
  auto& r = *h.result;
  basDefender::Settings().SystemScanLogMax = 100;
  for (int i = 0; i < 105; ++i) r.AddLog(L"行" + std::to_wstring(i), i % 6);
  ASSERT_EQ(r.lvLogs.Count(), 101);
  EXPECT_EQ(r.lvLogs.SubItemText(0, 1), L"行0");
  EXPECT_EQ(r.lvLogs.SubItemText(1, 1), L"行5");
  EXPECT_EQ(r.lvLogs.SubItemText(100, 1), L"行104");
  EXPECT_EQ(r.lvLogs.ItemIcon(100), 104 % 6);
  EXPECT_FALSE(r.lvLogs.ItemText(100).empty());  // the time
  r.ClearLog();
  EXPECT_EQ(r.lvLogs.Count(), 0);
  basDefender::Settings().SystemScanLogMax = 0;
  r.AddLog(L"无");
  EXPECT_EQ(r.lvLogs.Count(), 0);
}

// Held log lines and statistics reach the lists at the release as if each
// had gone in at once: the same rows (texts and icons) and the same counters,
// also where the held lines are more than the log keeps, and with the list
// empty, short or already full. Nothing reaches the lists before the release.
TEST(ScanResultIntake, HeldUpdatesEndAsDirectOnes) {
  Program p;
  struct Case {
    const char* what;
    int max, before, held;  // log size; lines before the hold; lines held
  };
  const Case cases[] = {
      {"into an empty log, fewer than it keeps", 5, 0, 3},
      {"into an empty log, many more than it keeps", 5, 0, 20},
      {"a short log filled past its size", 5, 2, 7},
      {"a full log, fewer than it keeps", 5, 6, 2},
      {"a full log, many more than it keeps", 5, 6, 20},
      {"one line", 5, 3, 1},
  };
  auto log_rows = [](ucScanResult& r) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < r.lvLogs.Count(); ++i)
      rows.push_back(r.lvLogs.SubItemText(i, 1) + L"/" + std::to_wstring(r.lvLogs.ItemIcon(i)));
    return rows;
  };
  Host direct_host, held_host;
  ucScanResult& direct = *direct_host.result;
  ucScanResult& held = *held_host.result;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    basDefender::Settings().SystemScanLogMax = c.max;
    for (ucScanResult* r : {&direct, &held}) {
      r->ClearLog();
      r->InitScan();
    }
    for (int i = 0; i < c.before; ++i) {
      direct.AddLog(L"前" + std::to_wstring(i), i % 6);
      held.AddLog(L"前" + std::to_wstring(i), i % 6);
    }
    const auto before = log_rows(held);
    held.HoldListUpdates();
    for (int i = 0; i < c.held; ++i) {
      for (ucScanResult* r : {&direct, &held}) {
        r->AddLog(L"行" + std::to_wstring(i), i % 6);
        r->AddAllStatistics(7);
        r->AddThreat(L"C:\\f" + std::to_wstring(i) + L".exe", false, L"", 0, 0, 0, L"", 2, 7, 0);
      }
    }
    EXPECT_EQ(log_rows(held), before);
    EXPECT_EQ(Counters(held, 7), Shown({}));
    EXPECT_TRUE(held.ListUpdatesHeld());
    held.ReleaseListUpdates();
    EXPECT_FALSE(held.ListUpdatesHeld());
    EXPECT_EQ(log_rows(held), log_rows(direct));
    for (int row = 0; row < 9; ++row) EXPECT_EQ(Counters(held, row), Counters(direct, row)) << row;
    // After the release lines go straight in again.
    held.AddLog(L"后", 1);
    direct.AddLog(L"后", 1);
    EXPECT_EQ(log_rows(held), log_rows(direct));
  }
  // A log cleared while held drops what was held; the hold goes on.
  ucScanResult& r = held;
  r.ClearLog();
  basDefender::Settings().SystemScanLogMax = 5;
  r.HoldListUpdates();
  r.AddLog(L"丢", 0);
  r.ClearLog();
  r.AddLog(L"留", 0);
  EXPECT_EQ(r.lvLogs.Count(), 0);
  r.ReleaseListUpdates();
  ASSERT_EQ(r.lvLogs.Count(), 1);
  EXPECT_EQ(r.lvLogs.SubItemText(0, 1), L"留");
  basDefender::Settings().SystemScanLogMax = 100;
}

TEST(ScanResultIntake, ScanHistoryEntryIsReadBackWithItsDetails) {
  Program p;
  Host h;
  auto& r = *h.result;
  r.AddScanStartHistory();
  EXPECT_EQ(r.ScanHistoryEntry().Title, L"扫描开始");
  EXPECT_FALSE(r.ScanHistoryEntry().StartTime.empty());
  r.InitScan();
  basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
  const std::wstring a = p.File(L"甲.exe"), b = p.File(L"乙.dll");
  for (int i = 0; i < 3; ++i) r.AddAllStatistics(7);  // a, b and a clean file
  r.AddThreat(a, true, a + L" (内存)", 4, 0, 0, L"Trojan.Agent.a", 2, 7, 0);
  r.AddThreat(b, true, b, -1, 0, 0, L"Heur/Susp.b", 2, 7, 0);
  r.StopStatistics();
  EXPECT_FALSE(r.EllapsedTime().empty());
  r.AddScanFinishHistory(L"扫描结束", 2, true, 0, 2, 1);
  basHistories::ResetHistories();
  basHistories::OpenHistories();
  HistoryEntryRecord e;
  e.Kind = 0;
  ASSERT_TRUE(basHistories::FindLastHistoryEntry(e));
  EXPECT_EQ(e.Title, L"扫描结束");
  EXPECT_EQ(e.Action, 2);
  EXPECT_EQ(e.ScannedFiles, 3);
  EXPECT_EQ(e.ThreatCount, 2);
  EXPECT_EQ(e.Cleaned, 1);
  EXPECT_FALSE(e.StartTime.empty());
  EXPECT_FALSE(e.EndTime.empty());
  EXPECT_EQ(e.UserName, SystemPaths().LogonUserName);
  ASSERT_EQ(e.DetailCount(), 2);
  const std::wstring files[] = {a, b};
  for (int i = 0; i < 2; ++i) {
    const HistoryDetailRecord& d = e.Details[static_cast<size_t>(i)];
    EXPECT_EQ(d.Path, files[i]);
    EXPECT_EQ(d.ThreatName, r.lvScanResults.SubItemText(i, 1));
    EXPECT_EQ(d.StatusText, r.lvScanResults.SubItemText(i, 3));
    EXPECT_EQ(d.FoundTime, r.lvScanResults.SubItemText(i, 5));
    EXPECT_EQ(d.Status, i == 0 ? 0 : 4);
    EXPECT_EQ(d.ScanMethod, 0);
    EXPECT_EQ(d.FileInfo, r.lvScanResults.SubItemText(i, 7));
  }
  EXPECT_EQ(e.Details[0].FileInfo, a + L" (内存)");
  basHistories::CloseHistories();
}

// Answers the discard question with a button press; the text it showed.
struct Answer {
  std::wstring text;
  bool no_default = false;
  std::unique_ptr<ModalDriver> driver;
  explicit Answer(int button) {
    driver = std::make_unique<ModalDriver>([this, button] {
      auto dialogs = ThreadDialogs();
      if (dialogs.empty()) return false;
      HWND box = dialogs[0];
      text = dialog_driver::ItemText(box, 0xFFFF);
      HWND no = GetDlgItem(box, IDNO);
      no_default = no && (GetWindowLongW(no, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
      dialog_driver::MoveAside(box);
      return dialog_driver::Press(box, button);
    });
  }
};

// Three threat rows of real items; which are checked is up to the test.
void ThreeFindings(Program& p, ucScanResult& r, int32_t method) {
  basDefender::SystemScanSettings().ThreatUnifiedTypes = 15;
  for (const wchar_t* name : {L"a.exe", L"b.exe", L"c.exe"}) {
    const std::wstring f = p.File(name);
    r.AddThreat(f, true, f, 4, 0, 0, L"Trojan.Agent.a", 2, 7, method);
  }
}

TEST(ScanResultDiscard, AnsweringNoChangesNothing) {
  Program p;
  Host h;
  auto& r = *h.result;
  ThreeFindings(p, r, 0);
  int performed = 0;
  auto keep = On(r.ActionPerformed, [&] { ++performed; });
  for (bool all : {false, true}) {
    Answer no(IDNO);
    r.ConfirmDiscardThreats(all);
    EXPECT_TRUE(no.driver->done());
    EXPECT_EQ(no.text, all ? L"您真的要放弃所有扫描结果吗？"
                           : L"您真的要放弃列表中勾选的项目而不进行清除吗？");
    EXPECT_TRUE(no.no_default);
  }
  EXPECT_EQ(r.lvScanResults.Count(), 3);
  EXPECT_EQ(basCoreEngine::FoundThreats().Count(), 3);
  EXPECT_EQ(performed, 0);
}

TEST(ScanResultDiscard, CheckedRowsAndTheirItemsGo) {
  Program p;
  Host h;
  auto& r = *h.result;
  ThreeFindings(p, r, 0);
  int performed = 0;
  auto keep = On(r.ActionPerformed, [&] { ++performed; });
  // None checked: nothing goes, the caption is rewritten, the event comes.
  basHelper::SetAllItemsChecked(r.lvScanResults, false);
  r.lvScanResults.SetColumnText(0, L"文件");
  r.SetListState(true);
  {
    Answer yes(IDYES);
    r.RunThreatCommand(kCmdDiscard);
  }
  EXPECT_EQ(r.lvScanResults.Count(), 3);
  EXPECT_EQ(r.lvScanResults.ColumnText(0), L"文件 (共3)");
  EXPECT_FALSE(r.tbThreats.ButtonEnabled(kCmdLocate));
  EXPECT_EQ(performed, 1);
  // The middle row checked: its row and its item go, the others stay.
  ThreatItemRef first = r.RowItem(0), middle = r.RowItem(1), last = r.RowItem(2);
  r.lvScanResults.SetItemChecked(1, true);
  {
    Answer yes(IDYES);
    r.RunMenuEntry(L"mnuVirOpClearChecked");
  }
  ASSERT_EQ(r.lvScanResults.Count(), 2);
  EXPECT_EQ(r.RowItem(0), first);
  EXPECT_EQ(r.RowItem(1), last);
  const auto& all = basCoreEngine::FoundThreats();
  ASSERT_EQ(all.Count(), 2);
  EXPECT_EQ(all.Item(1), first);
  EXPECT_EQ(all.Item(2), last);
  EXPECT_EQ(last->CollectionIndex, 2);  // renumbered
  EXPECT_EQ(performed, 2);
  // All: the list and the method's items go.
  {
    Answer yes(IDYES);
    r.RunMenuEntry(L"mnuPopupClearListAll");
  }
  EXPECT_EQ(r.lvScanResults.Count(), 0);
  EXPECT_EQ(r.lvScanResults.ColumnText(0), L"文件");
  EXPECT_EQ(all.Count(), 0);
}

TEST(ScanResultDiscard, PendingViewDiscardsItsRowsOwnItems) {
  Program p;
  // Items of both scan methods, listed in the pending view by their positions.
  Host scan;
  ThreeFindings(p, *scan.result, 0);
  Host shield;
  shield.result->SetThreatScanMethod(kRealTimeShield);
  basDefender::RealtimeShieldSettings().ThreatUnifiedTypes = 15;
  basDefender::RealtimeShieldSettings().FoundAction = 0;
  const std::wstring rt = p.File(L"rt.exe");
  shield.result->AddThreat(rt, true, rt, 4, 0, 0, L"Trojan.Agent.r", 2, 7, kRealTimeShield);
  auto& all = basCoreEngine::FoundThreats();
  ASSERT_EQ(all.Count(), 4);
  Host pending;
  auto& r = *pending.result;
  r.SetThreatScanMethod(kPendingList);
  // Rows as the pending list's load makes them: each on its item, by position.
  for (int32_t i = 1; i <= 4; ++i) {
    ThreatItemRef item = all.Item(i);
    const size_t slash = item->File.find_last_of(L'\\');
    const int row = r.lvScanResults.Count();
    r.lvScanResults.ItemAdd(row, item->File.substr(slash + 1));
    r.lvScanResults.SetSubItemText(row, kColFolder, item->File.substr(0, slash));
    r.lvScanResults.SetSubItemText(row, kColCollectionIndex, std::to_wstring(i));
    r.SetRowItem(row, item);
  }
  ASSERT_EQ(r.lvScanResults.Count(), 4);
  basHelper::SetAllItemsChecked(r.lvScanResults, false);
  r.lvScanResults.SetItemChecked(1, true);
  r.lvScanResults.SetItemChecked(3, true);
  ThreatItemRef kept1 = all.Item(1), kept2 = all.Item(3);
  r.DiscardThreats(false);
  ASSERT_EQ(all.Count(), 2);
  EXPECT_EQ(all.Item(1), kept1);
  EXPECT_EQ(all.Item(2), kept2);
  // The discarded ones are not saved as pending threats again.
  basPendingThreats::FillPendingThreats(all);
  std::vector<std::wstring> saved;
  for (const auto& rec : basPendingThreats::PendingThreats().Items) saved.push_back(rec.File);
  EXPECT_EQ(saved, (std::vector<std::wstring>{kept1->File, kept2->File}));
  // Discarding all there empties the whole collection.
  r.DiscardThreats(true);
  EXPECT_EQ(all.Count(), 0);
  EXPECT_EQ(r.lvScanResults.Count(), 0);
}

// A threat given up while its deletion waited for the next start is deleted
// no more: its path leaves the delete-at-restart list; a row kept stays listed.
TEST(ScanResultDiscard, DiscardedPendingThreatsLeaveTheRestartList) {
  Program p;
  Host h;
  auto& r = *h.result;
  ThreeFindings(p, r, 0);
  basPendingRebootFiles::ResetPendingRebootFiles();
  for (int32_t row : {0, 1}) {
    r.RowItem(row)->Pending = true;
    ASSERT_TRUE(basPendingRebootFiles::AddPendingRebootFile(r.RowItem(row)->File));
  }
  const std::wstring kept = r.RowItem(0)->File, discarded = r.RowItem(1)->File;
  basHelper::SetAllItemsChecked(r.lvScanResults, false);
  r.lvScanResults.SetItemChecked(1, true);
  r.DiscardThreats(false);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(discarded), -1);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(kept), 0);
  basPendingRebootFiles::ResetPendingRebootFiles();
}

// "忽略" in the detail window handles the shown threat as the list's 忽略
// does: it stays listed and its row says so; discarding every row afterwards
// takes every row's threat out, so none of them is saved as pending for the
// next start.
TEST(ScanResultDiscard, AThreatIgnoredInTheDetailWindowLeavesTheDiscardWhole) {
  Program p;
  Host h;
  auto& r = *h.result;
  ThreeFindings(p, r, 0);
  ThreatItemRef first = r.RowItem(0), middle = r.RowItem(1);
  ASSERT_TRUE(first && middle);
  r.lvScanResults.SetCurrentItem(1);
  r.ShowThreatInfoEx();
  threat_item::frmThreatItem& detail = r.DetailWindow();
  ASSERT_EQ(detail.Current(), middle);
  // The button clicked as the mouse clicks it.
  HWND bar = detail.tbCommands()->ToolbarWindow();
  RECT button{};
  SendMessageW(bar, TB_GETITEMRECT, threat_item::kButtonIgnore - 1,
               reinterpret_cast<LPARAM>(&button));
  testing_support::PostClick(bar, (button.left + button.right) / 2,
                             (button.top + button.bottom) / 2);
  auto& all = basCoreEngine::FoundThreats();
  ASSERT_TRUE(testing_support::PumpUntil([&] { return middle->ThreatStatus == 4; }));
  EXPECT_EQ(all.Count(), 3);
  EXPECT_EQ(r.lvScanResults.Count(), 3);  // its row stays, marked ignored
  EXPECT_EQ(r.lvScanResults.SubItemText(1, scan_result::kColStatusCode), L"4");
  EXPECT_EQ(r.GetRemainThreatCount(false), 2);
  {
    Answer yes(IDYES);
    r.RunMenuEntry(L"mnuPopupClearListAll");
  }
  EXPECT_EQ(r.lvScanResults.Count(), 0);
  EXPECT_EQ(all.Count(), 0);
  // The exit's save, read back by the list's own reader.
  ASSERT_TRUE(pending_threats::SaveScanResults());
  basPendingThreats::PendingThreats().Items.clear();
  basPendingThreats::LoadPendingThreats();
  std::vector<std::wstring> saved;
  for (const auto& rec : basPendingThreats::PendingThreats().Items) saved.push_back(rec.File);
  EXPECT_EQ(saved, std::vector<std::wstring>{}) << "a discarded threat comes back at the next start";
  detail.Unload();
}

TEST(ScanResultReport, UnknownRowsGoToTheReportPage) {
  Program p;
  Host h;
  auto& r = *h.result;
  // Only database findings: nothing handed over, the page still shown.
  ThreeFindings(p, r, 0);
  r.ReportThreats(false);
  EXPECT_TRUE(report_threat::Files().empty());
  EXPECT_EQ(testing_support::MainCalls().back(), L"ShowReportThreat");
  testing_support::MainCalls().clear();
  const std::wstring heur = p.File(L"未知.exe"), user = p.File(L"user.exe");
  r.AddThreat(heur, true, heur, -1, 0, 0, L"Heur/Susp.x", 2, 7, 0);
  r.AddThreat(user, true, user, -2, 0, 0, L"", 2, 7, 0);
  ASSERT_EQ(r.lvScanResults.Count(), 5);
  r.RunMenuEntry(L"mnuVirOpReportUnknown");
  EXPECT_EQ(report_threat::Files(), (std::vector<std::wstring>{heur, user}));
  EXPECT_EQ(testing_support::MainCalls(), (std::vector<std::wstring>{L"ShowReportThreat"}));
  // The checked rows: the three database findings (unknown ones listed already).
  report_threat::ClearFiles();
  r.RunMenuEntry(L"mnuVirOpReportChecked");
  EXPECT_EQ(report_threat::Files().size(), 4u);  // the user-list row is unhandled too
}

// Fills the open dialog as a user does: types the folder and confirms (the
// dialog moves there), then types the quoted names and confirms.
bool AnswerFiles(const std::wstring& folder, const std::wstring& names) {
  auto dialogs = ThreadDialogs();
  if (dialogs.empty()) return false;
  HWND dialog = dialogs[0];
  dialog_driver::MoveAside(dialog);
  HWND field = GetDlgItem(dialog, 0x47C);
  if (!field) field = GetDlgItem(dialog, 0x480);
  if (!field) return false;
  wchar_t current[MAX_PATH] = {};
  SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(current));
  if (_wcsicmp(current, folder.c_str()) != 0) {
    SetWindowTextW(field, folder.c_str());
    dialog_driver::Press(dialog, IDOK);
    return false;
  }
  SetWindowTextW(field, names.c_str());
  return dialog_driver::Press(dialog, IDOK);
}

TEST(ScanResultAdd, ChosenFilesGoToTheHostUntilItCancels) {
  Program p;
  Host h;
  auto& r = *h.result;
  const std::wstring folder = p.store.folder() + L"选择";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const wchar_t* n : {L"一.exe", L"二.exe", L"三.exe"})
    testing_support::WriteAll(folder + L"\\" + n, std::string("x"));
  std::vector<std::wstring> added;
  size_t cancel_at = 0;
  auto keep = On(r.AddFile, [&](const std::wstring& f, int32_t content, bool& cancel) {
    EXPECT_EQ(content, 7);
    added.push_back(f);
    cancel = added.size() == cancel_at;
  });
  {
    ModalDriver driver([&] { return AnswerFiles(folder, L"\"一.exe\" \"二.exe\" \"三.exe\""); });
    r.RunMenuEntry(L"mnuPopupAddFiles");
    EXPECT_TRUE(driver.done());
  }
  ASSERT_EQ(added.size(), 3u);
  for (const auto& f : added) EXPECT_TRUE(os::FileExists(f)) << testing::PrintToString(f);
  EXPECT_EQ(added[0].substr(0, folder.size()), folder);
  added.clear();
  cancel_at = 1;
  {
    ModalDriver driver([&] { return AnswerFiles(folder, L"\"一.exe\" \"二.exe\" \"三.exe\""); });
    r.RunMenuEntry(L"mnuPopupAddFiles");
  }
  EXPECT_EQ(added.size(), 1u);
}

TEST(ScanResultAdd, AChosenFolderIsWalkedWhole) {
  Program p;
  Host h;
  auto& r = *h.result;
  const std::wstring folder = p.store.folder() + L"可疑文件夹";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\子目录").c_str(), nullptr);
  const std::vector<std::wstring> files = {folder + L"\\甲.exe", folder + L"\\子目录\\乙.dll"};
  for (const auto& f : files) testing_support::WriteAll(f, std::string("x"));
  std::vector<std::wstring> added;
  auto keep = On(r.AddFile, [&](const std::wstring& f, int32_t, bool&) { added.push_back(f); });
  ModalDriver driver([&] { return dialog_driver::AnswerFolderBrowser(folder, L"可疑文件夹"); });
  r.RunMenuEntry(L"mnuPopupAddFolder");
  EXPECT_TRUE(driver.done());
  std::sort(added.begin(), added.end());
  auto expected = files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(added, expected);
}

}  // namespace
