// What the user reads of the threats a scan found, after each action on
// them: the system-scan page's rows and statistics, the detail window, the
// task pane and its balloon, the protection page's rows and the window of
// unhandled threats. A real scan of a folder (a click on 扫描) finds five
// copies of the test database's threat; 信任, 删除 and 忽略 are clicked in the
// detail window, 隔离 on the result's toolbar, 删除 on the unhandled-threats
// window's toolbar, and a quarantined file is restored on the quarantine
// page. After each, every place gives the same number of unhandled threats
// and none shows a handled threat as unhandled; the unhandled-threats
// window's statistics count its own rows, a deleted file's row says it was
// deleted, and the protection page counts one scan however many actions
// follow it, in whichever window. Rows given up (放弃) in one window leave
// every window, and threats that window does not list stay.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "foundation/store_files.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_threats.h"
#include "actions/platform_action_system.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "controls/headers/header_banner.h"
#include "controls/taskpane/taskpane.h"
#include "controls/toolbar/toolbar.h"
#include "controls/tray/tray_icon.h"
#include "detection/scan_presets.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "scanner/road/threat_scanner.h"
#include "scanner/road_test_util.h"
#include "shown_report.h"
#include "startup/general_settings.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/message_box_answers.h"
#include "windows/page_parts/page_parts.h"
#include "windows/pending_threats/pending_threat_rows.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/shield_page/shield_page.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"
#include "windows/threat_item/threat_item.h"
#include "windows/helpers/drag_data.h"
#include "windows/view_refresh.h"
#include "xdo_input.h"

namespace {

using scan_result::kColStatus;
using scan_result::kColStatusCode;
using testing_support::PumpUntil;

constexpr wchar_t kUnhandledText[] = L"(请马上清除！)";

std::string U8(const std::wstring& s) { return text::ToUtf8(s); }

// The row of the list whose file name is `name`; -1 when none is.
int RowOf(ucScanResult& r, const std::wstring& name) {
  for (int32_t row = 0; row < r.lvScanResults.Count(); ++row)
    if (r.lvScanResults.ItemText(row) == name) return row;
  return -1;
}
std::wstring Cell(ucScanResult& r, const std::wstring& name, int32_t column) {
  const int row = RowOf(r, name);
  return row < 0 ? L"<no row>" : r.lvScanResults.SubItemText(row, column);
}
int Icon(ucScanResult& r, const std::wstring& name) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = RowOf(r, name);
  item.iImage = -1;
  if (item.iItem < 0) return -1;
  SendMessageW(r.lvScanResults.ListHwnd(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}
// Rows whose status says unhandled, by their code and by their text.
int UnhandledRows(ucScanResult& r) {
  int n = 0;
  for (int32_t row = 0; row < r.lvScanResults.Count(); ++row) {
    const bool code = r.lvScanResults.SubItemText(row, kColStatusCode) == L"0";
    const bool text = r.lvScanResults.SubItemText(row, kColStatus) == kUnhandledText;
    EXPECT_EQ(code, text) << "row " << row << " says "
                          << U8(r.lvScanResults.SubItemText(row, kColStatus));
    n += code ? 1 : 0;
  }
  return n;
}

// A real click in the middle (or the left third, for a drop-down) of a button's rectangle.
bool ClickToolbarRect(HWND bar, RECT rc, bool drop_down) {
  if (rc.right <= rc.left) return false;
  xdo::Run(L"mousemove 0 0");
  const int x = drop_down ? rc.left + (rc.right - rc.left) / 3 : (rc.left + rc.right) / 2;
  return xdo::Click(bar, x, (rc.top + rc.bottom) / 2);
}
bool ClickDetailButton(threat_item::frmThreatItem& detail, int32_t button) {
  HWND bar = detail.tbCommands()->ToolbarWindow();
  RECT rc{};
  SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(button - 1), reinterpret_cast<LPARAM>(&rc));
  return ClickToolbarRect(
      bar, rc, button >= threat_item::kButtonClean && button <= threat_item::kButtonQuarantine);
}
bool ClickThreatCommand(ucScanResult& r, int32_t command) {
  HWND bar = r.tbThreats.ToolbarWindow();
  RECT rc{};
  SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&rc));
  return ClickToolbarRect(bar, rc, command >= scan_result::kCmdClean);
}

// The access key the menu that opens next is given, from inside its own loop.
WORD g_menu_key = 0;
void CALLBACK ChooseMenuEntry(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = g_menu_key;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}
// A click on the arrow of a threat command, and the entry of its menu with
// that access key.
bool ChooseFromArrowMenu(ucScanResult& r, int32_t command, WORD key) {
  HWND bar = r.tbThreats.ToolbarWindow();
  RECT rc{};
  SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&rc));
  if (rc.right <= rc.left) return false;
  g_menu_key = key;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChooseMenuEntry);
  xdo::Run(L"mousemove 0 0");
  const bool clicked = xdo::Click(bar, rc.right - 4, (rc.top + rc.bottom) / 2);
  if (!clicked) KillTimer(nullptr, timer);
  return clicked;
}
// Only the named row ticked, by clicks on the tick boxes.
bool TickOnly(ucScanResult& r, const std::wstring& name) {
  HWND list = r.lvScanResults.ListHwnd();
  for (int32_t row = 0; row < r.lvScanResults.Count(); ++row) {
    const bool wanted = r.lvScanResults.ItemText(row) == name;
    if (r.lvScanResults.ItemChecked(row) == wanted) continue;
    RECT icon{LVIR_ICON, 0, 0, 0}, bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&icon));
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&bounds));
    xdo::Run(L"mousemove 0 0");
    if (!xdo::Click(list, (bounds.left + icon.left) / 2, (bounds.top + bounds.bottom) / 2) ||
        !PumpUntil([&] { return r.lvScanResults.ItemChecked(row) == wanted; }))
      return false;
  }
  return true;
}

class ThreatCounts : public testing::Test {
 protected:
  testing_support::TempFolder base_;
  ThreatCounts() {
    // Its own folders: an earlier test's base folder may be gone by now.
    SetBaseFolder(base_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    basHistories::ResetHistories();
    basStoreFiles::Reset();
    // The threats of earlier tests are not this test's.
    basCoreEngine::ResetFoundThreats();
    basDefender::OpenSettingsFiles();
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    basCoreEngine::ApplyScanLevelPreset(basDefender::SystemScanSettings(), 0, 3);
    basDefender::SystemScanSettings().Recursive = -1;
    basDefender::SystemScanSettings().FoundAction = 0;  // the user acts
    basDefender::Settings().ShowNotifications = true;
    basDefender::Settings().SaveScanResults = false;
    basDefender::RealtimeShieldOptions().EnableShield = 0;
    testing_support::MainCalls().clear();
    SystemScanServices& calls = SystemScanCalls();
    calls.Ask = [](HWND, const std::wstring&, UINT) { return IDOK; };
    calls.AskTimed = [](HWND, const std::wstring&, const std::wstring&, int32_t) { return 0; };
    OleInitialize(nullptr);
    // The protection page as the program loads it (its server not started),
    // in the main window with the task pane and the tray.
    frmShieldPage::Actions& act = ShieldPage().Act();
    kept_load_ = act.LoadProtection;
    kept_unload_ = act.UnloadProtection;
    act.LoadProtection = [] {};
    act.UnloadProtection = [] {};
    pages_ = {{L"frmShield", [] { return MakeShieldPage(); }}};
    EXPECT_TRUE(MainForm().LoadFrame(&pages_));
    view_refresh::ConnectThreatItemRefreshes();
    testing_support::PumpUntilIdle();

    frame_.AddPage(L"frmSystemScan", page_);
    EXPECT_TRUE(frame_.ShowPage(L"frmSystemScan"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    targets_ = folder_.path() + L"发现\\";
    os::MakeFolders(targets_);
    for (const wchar_t* name : {L"a.exe", L"b.exe", L"c.exe", L"d.exe", L"e.exe"})
      sctest::CopyFile(sctest::FixtureFile(L"system_scan_files\\evil.exe"), targets_ + name);
    testing_support::PumpUntilIdle();
  }
  ~ThreatCounts() override {
    report_test::CloseReport();
    page_.Unload();
    PendingThreatsWindow().Unload();
    MainForm().UnloadFrame();
    ShieldPage().Act().LoadProtection = kept_load_;
    ShieldPage().Act().UnloadProtection = kept_unload_;
    threat_item::Refreshes() = {};
    OleUninitialize();
    ResetSystemScanCalls();
    basCoreEngine::ResetFoundThreats();
    basExcludeFiles::ResetExcludeFiles();
    testing_support::PumpUntilIdle();
  }

  // The folder scanned by a click on 扫描; its report closed.
  void Scan() {
    page_.DropTargets({targets_});
    HWND bar = page_.tbCommands.ToolbarWindow();
    RECT button{};
    SendMessageW(bar, TB_GETRECT, frmSystemScan::kScan, reinterpret_cast<LPARAM>(&button));
    ASSERT_TRUE(ClickToolbarRect(bar, button, false));
    ASSERT_TRUE(
        PumpUntil([&] {
          return ScanReportWindow() != nullptr && ScanReportWindow()->hwnd() && !page_.IsSearching();
        }, 60000))
        << "the click on 扫描 ran no scan to its report";
    // A folder of five files: five files scanned, the folder itself none.
    const auto report = report_test::TakeReport();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->scanned, L"5");
    EXPECT_NE(report->text.find(L"    已检查:    5 个\r\n"), std::wstring::npos);
    EXPECT_EQ(LastHistory().ScannedFiles, 5);
    ASSERT_EQ(Result().lvScanResults.Count(), 5);
  }
  // The newest entry of the history, as the history page reads it.
  static HistoryEntryRecord LastHistory() {
    HistoryEntryRecord last;
    const bool was_open = basHistories::IsHistoryOpen();
    if (!was_open) basHistories::OpenHistories();
    const int32_t count = basHistories::HistoryHeader().EntryCount;
    if (count > 0) basHistories::GetHistoryEntry(count - 1, last);
    if (!was_open) basHistories::CloseHistories();
    return last;
  }
  ucScanResult& Result() { return page_.srScanResult; }
  ucScanResult& Pending() { return *PendingThreatsWindow().srPendingThreats(); }
  threat_item::frmThreatItem& Detail() { return Result().DetailWindow(); }
  std::wstring Pane() { return MainForm().Parts()->exbFunctions.DetailsText; }
  std::wstring Balloon() { return MainForm().Parts()->tray->BalloonText(); }
  std::wstring ShieldRow(int32_t row) { return ShieldPage().Objects()->SubItemText(row, 1); }
  // The statistics' "未清除" and "已删除" of the whole scan, and of the
  // unhandled-threats window.
  std::wstring Statistics(int32_t column) { return Result().lvStatistics.SubItemText(0, column); }
  std::wstring PendingStatistics(int32_t column) {
    return Pending().lvStatistics.SubItemText(0, column);
  }

  // A list's detail window opened from it: a click on the file's row, then on 报告.
  void OpenDetails(const std::wstring& name) { OpenDetailsOf(Result(), name); }
  void OpenDetailsOf(ucScanResult& r, const std::wstring& name) {
    const int row = RowOf(r, name);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(list_pages::ClickRow(r.lvScanResults, row));
    ASSERT_TRUE(PumpUntil([&] { return r.lvScanResults.CurrentItem() == row; }));
    ASSERT_TRUE(ClickThreatCommand(r, scan_result::kCmdReport));
    threat_item::frmThreatItem& detail = r.DetailWindow();
    ASSERT_TRUE(PumpUntil([&] { return detail.Loaded() && IsWindowVisible(detail.hWnd()); }))
        << "报告 did not open the detail window";
    ASSERT_TRUE(PumpUntil(
        [&] { return detail.Current() && detail.Current()->File == targets_ + name; }));
  }
  // The detail window stepped to the file by clicks on 前一个 and 后一个.
  void StepTo(const std::wstring& name) { StepIn(Detail(), name); }
  void StepIn(threat_item::frmThreatItem& detail, const std::wstring& name) {
    for (int step = 0; step < 8; ++step) {
      if (detail.Current() && detail.Current()->File == targets_ + name) return;
      int32_t at = 0;
      const auto& all = basCoreEngine::FoundThreats();
      for (int32_t i = 1; i <= all.Count(); ++i)
        if (all.Item(i)->File == targets_ + name) at = i;
      const int32_t from = detail.Position();
      ASSERT_TRUE(ClickDetailButton(
          detail, at < from ? threat_item::kButtonPrevious : threat_item::kButtonNext));
      ASSERT_TRUE(PumpUntil([&] { return detail.Position() != from; }));
    }
    FAIL() << "the detail window did not reach " << U8(name);
  }
  // Every place's count of unhandled threats, which must be one number; the
  // unhandled-threats window may list fewer (`listed`: threats found since
  // it was filled). The statistics count what was handled; a threat given up
  // stays counted there.
  void ExpectUnhandled(int n, const char* after, int listed = -1, bool statistics = true) {
    SCOPED_TRACE(after);
    const std::wstring said =
        n > 0 ? L"还有" + std::to_wstring(n) + L"个威胁未处理" : L"发现的威胁已全部处理";
    EXPECT_EQ(U8(Pane()), U8(said));
    if (n > 0) {
      EXPECT_EQ(U8(Balloon()), U8(said));
    }
    EXPECT_EQ(ShieldRow(frmShieldPage::kRowPending), std::to_wstring(n));
    EXPECT_EQ(UnhandledRows(Result()), n);
    EXPECT_EQ(UnhandledRows(Pending()), listed < 0 ? n : listed);
    if (statistics) {
      EXPECT_EQ(Statistics(3), std::to_wstring(n));
      EXPECT_EQ(PendingStatistics(3), std::to_wstring(listed < 0 ? n : listed));
    }
    EXPECT_EQ(basCoreEngine::CountThreats(2, 0), n);
    // The details count every threat found, as the list does.
    for (threat_item::frmThreatItem* detail : {&Detail(), &Pending().DetailWindow()})
      if (detail->Loaded()) {
        EXPECT_EQ(U8(detail->CountText()),
                  U8(L"共" + std::to_wstring(Result().lvScanResults.Count()) + L"个"));
      }
  }
  // What a row of each list says of a deleted file, the same in both: deleted, not cleaned.
  void ExpectDeletedRows(const std::wstring& name) {
    SCOPED_TRACE(U8(name));
    for (ucScanResult* r : {&Result(), &Pending()}) {
      EXPECT_EQ(Cell(*r, name, kColStatusCode), L"2");
      const std::wstring words = Cell(*r, name, kColStatus);
      EXPECT_NE(words.find(L"删除"), std::wstring::npos) << U8(words);
      EXPECT_EQ(words.find(L"清除"), std::wstring::npos) << U8(words);
    }
  }

  sctest::EngineFolder folder_;
  // No to the actions' own questions (a restart, a locked file's end).
  action_test::ActionQuestionsAnsweredNo questions_;
  // Yes to the result lists' own questions before they act; the detail
  // window's notes confirmed.
  box_answers::Answers answers_{IDYES};
  std::vector<MainPage> pages_;
  std::function<void()> kept_load_, kept_unload_;
  PageFrame frame_{L"Korvanta windows - threat counts", 900, 560};
  frmSystemScan page_;
  std::wstring targets_;
};

TEST_F(ThreatCounts, EveryPlaceShowsTheSameUnhandledThreatsAfterEachAction) {
  Scan();
  OpenDetails(L"a.exe");
  const std::vector<std::wstring>& said = answers_.asked;
  const size_t said_before = said.size();

  // 信任 in the detail window: the file trusted and its threat handled, as
  // the list's 信任 does.
  ASSERT_TRUE(ClickDetailButton(Detail(), threat_item::kButtonTrust));
  ASSERT_TRUE(PumpUntil([&] { return said.size() > said_before; })) << "信任 said nothing";
  EXPECT_EQ(U8(said.back()), U8(L"成功添加以下文件到信任区域：\r\n" + targets_ + L"a.exe"));
  EXPECT_GE(basExcludeFiles::UserExcludeList().Find(targets_ + L"a.exe"), 0);
  EXPECT_EQ(Cell(Result(), L"a.exe", kColStatusCode), L"4");
  EXPECT_EQ(Icon(Result(), L"a.exe"), scan_result::kRowIconTrusted);
  EXPECT_EQ(Cell(Pending(), L"a.exe", kColStatusCode), L"4");
  EXPECT_EQ(Icon(Pending(), L"a.exe"), scan_result::kRowIconTrusted);
  EXPECT_NE(U8(Detail().BoxText(L"txtThreatStatus")), U8(kUnhandledText));
  ExpectUnhandled(4, "信任 in the detail window");
  // Not kept as unhandled for the next start.
  ASSERT_TRUE(pending_threats::SaveScanResults());
  basPendingThreats::LoadPendingThreats();
  std::vector<std::wstring> kept;
  for (const PendingThreatRecord& r : basPendingThreats::PendingThreats().Items)
    kept.push_back(r.File);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), targets_ + L"a.exe"), 0);
  EXPECT_EQ(kept.size(), 4u);

  // 删除 in the detail window: counted on the protection page as the
  // toolbar's are (the scan's history entry).
  StepTo(L"b.exe");
  ASSERT_TRUE(ClickDetailButton(Detail(), threat_item::kButtonDelete));
  ASSERT_TRUE(PumpUntil([&] { return !os::FileExists(targets_ + L"b.exe"); }))
      << "删除 deleted nothing";
  ASSERT_TRUE(PumpUntil([&] { return Cell(Result(), L"b.exe", kColStatusCode) != L"0"; }))
      << "the row of the deleted file still says " << U8(Cell(Result(), L"b.exe", kColStatus));
  EXPECT_EQ(Icon(Result(), L"b.exe"), 1);  // deleted
  EXPECT_EQ(Cell(Pending(), L"b.exe", kColStatusCode), Cell(Result(), L"b.exe", kColStatusCode));
  EXPECT_EQ(Icon(Pending(), L"b.exe"), 1);
  EXPECT_EQ(Statistics(4), L"1");  // 已删除
  EXPECT_EQ(PendingStatistics(4), L"1");
  ExpectDeletedRows(L"b.exe");
  EXPECT_EQ(U8(Detail().BoxText(L"txtThreatStatus")), U8(L"已经直接删除"));
  ExpectUnhandled(3, "删除 in the detail window");
  EXPECT_EQ(U8(ShieldRow(frmShieldPage::kRowThreats)), U8(L"扫描1次,5威胁,1清除"));
  EXPECT_EQ(U8(LastHistory().Title), U8(L"直接删除威胁")) << "the history says what was done";

  // 隔离 on the result's toolbar, the row ticked alone: the unhandled
  // window's row follows.
  ASSERT_TRUE(TickOnly(Result(), L"c.exe"));
  ASSERT_TRUE(ClickThreatCommand(Result(), scan_result::kCmdQuarantine));
  ASSERT_TRUE(PumpUntil([&] { return !os::FileExists(targets_ + L"c.exe"); }))
      << "隔离 quarantined nothing";
  ASSERT_TRUE(PumpUntil([&] { return ScanReportWindow() != nullptr; }));
  report_test::CloseReport();
  const std::wstring quarantined = Cell(Result(), L"c.exe", kColStatus);
  EXPECT_EQ(Cell(Pending(), L"c.exe", kColStatus), quarantined);
  EXPECT_EQ(Icon(Pending(), L"c.exe"), 2);
  ExpectUnhandled(2, "隔离 on the toolbar");
  EXPECT_EQ(U8(LastHistory().Title), U8(L"隔离威胁")) << "the history says what was done";

  // 还原 on the quarantine page: the rows say the file is back.
  {
    PageFrame frame{L"Korvanta windows - quarantine", 900, 480};
    frame.AddPage(L"frmQuarantine", QuarantinePage());
    ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
    const ThreatItemRef item = Result().RowItem(RowOf(Result(), L"c.exe"));
    ASSERT_TRUE(item && !item->guid.empty());
    list_pages::Messages messages;
    QuarantinePage().RecoverThreats(false, false, item->guid);
    QuarantinePage().Unload();
  }
  ASSERT_TRUE(os::FileExists(targets_ + L"c.exe")) << "the file was not restored";
  for (ucScanResult* r : {&Result(), &Pending()}) {
    EXPECT_EQ(Cell(*r, L"c.exe", kColStatusCode), L"5");
    EXPECT_NE(Cell(*r, L"c.exe", kColStatus), quarantined);
    EXPECT_NE(Cell(*r, L"c.exe", kColStatus).find(L"还原"), std::wstring::npos)
        << U8(Cell(*r, L"c.exe", kColStatus));
  }
  ExpectUnhandled(2, "还原 on the quarantine page");
  // The scan's entry follows: the restored file is no longer counted cleaned.
  EXPECT_EQ(U8(ShieldRow(frmShieldPage::kRowThreats)), U8(L"扫描1次,5威胁,1清除"));

  // 忽略 in the detail window: the threat stays listed, handled.
  StepTo(L"d.exe");
  ASSERT_TRUE(ClickDetailButton(Detail(), threat_item::kButtonIgnore));
  ASSERT_TRUE(PumpUntil([&] { return Cell(Result(), L"d.exe", kColStatusCode) == L"4"; }));
  EXPECT_EQ(Icon(Result(), L"d.exe"), 4);
  EXPECT_EQ(Cell(Pending(), L"d.exe", kColStatusCode), L"4");
  EXPECT_EQ(basCoreEngine::FoundThreats().Count(), 5);
  ExpectUnhandled(1, "忽略 in the detail window");

  // 删除 on the unhandled window's toolbar: the scan's row follows.
  ShowPendingThreats();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(PendingThreatsWindow().hWnd()) != FALSE; }));
  ASSERT_TRUE(TickOnly(Pending(), L"e.exe"));
  ASSERT_TRUE(ClickThreatCommand(Pending(), scan_result::kCmdDelete));
  ASSERT_TRUE(PumpUntil([&] { return !os::FileExists(targets_ + L"e.exe"); }))
      << "删除 deleted nothing";
  ASSERT_TRUE(PumpUntil([&] { return ScanReportWindow() != nullptr; }));
  report_test::CloseReport();
  EXPECT_EQ(Cell(Result(), L"e.exe", kColStatusCode), Cell(Pending(), L"e.exe", kColStatusCode));
  EXPECT_NE(Cell(Result(), L"e.exe", kColStatusCode), L"0");
  EXPECT_EQ(Icon(Result(), L"e.exe"), 1);
  EXPECT_EQ(Statistics(4), L"2");
  EXPECT_EQ(PendingStatistics(4), L"2");
  ExpectDeletedRows(L"e.exe");
  ExpectUnhandled(0, "删除 in the unhandled window");
  // Still the one scan, its threats once, the deleted ones cleaned.
  EXPECT_EQ(U8(ShieldRow(frmShieldPage::kRowThreats)), U8(L"扫描1次,5威胁,2清除"));
}

// 放弃 in the unhandled-threats window: the rows given up leave the scan's
// list too, and every count follows; 放弃所有 there gives up what it lists,
// not a threat found since (a file dropped onto the scan's list), which stays
// counted and is kept for the next start. An action in that window's own
// detail window counts no scan either.
TEST_F(ThreatCounts, GivenUpThreatsLeaveEveryListAndOnlyThoseListedAreGivenUp) {
  Scan();
  ShowPendingThreats();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(PendingThreatsWindow().hWnd()) != FALSE; }));
  ASSERT_EQ(Pending().lvScanResults.Count(), 5);

  // A sixth threat dropped onto the scan's list, as a drag from Explorer drops it.
  const std::wstring added = folder_.path() + L"加入\\f.exe";
  os::MakeFolders(folder_.path() + L"加入\\");
  sctest::CopyFile(sctest::FixtureFile(L"system_scan_files\\evil.exe"), added);
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({added});
  IDropTarget* target = Result().lvScanResults.DropTarget();
  ASSERT_NE(target, nullptr);
  DWORD effect = DROPEFFECT_COPY;
  target->Drop(data, 0, POINTL{20, 20}, &effect);
  data->Release();
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Result(), L"f.exe") >= 0; }))
      << "the dropped threat got no row";
  ASSERT_EQ(basCoreEngine::CountThreats(2, 0), 6);

  // 放弃 of the ticked row in the unhandled window: the scan's row goes too.
  ASSERT_TRUE(TickOnly(Pending(), L"a.exe"));
  ASSERT_TRUE(ClickThreatCommand(Pending(), scan_result::kCmdDiscard));
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Pending(), L"a.exe") < 0; })) << "放弃 gave up nothing";
  EXPECT_EQ(RowOf(Result(), L"a.exe"), -1)
      << "the scan's list still says " << U8(Cell(Result(), L"a.exe", kColStatus));
  ExpectUnhandled(5, "放弃 in the unhandled window", 4, false);

  // 删除 in the unhandled window's own detail window: no second scan.
  OpenDetailsOf(Pending(), L"b.exe");
  threat_item::frmThreatItem& detail = Pending().DetailWindow();
  ASSERT_TRUE(ClickDetailButton(detail, threat_item::kButtonDelete));
  ASSERT_TRUE(PumpUntil([&] { return !os::FileExists(targets_ + L"b.exe"); }))
      << "删除 deleted nothing";
  ASSERT_TRUE(PumpUntil([&] { return Cell(Pending(), L"b.exe", kColStatusCode) != L"0"; }));
  ExpectDeletedRows(L"b.exe");
  ExpectUnhandled(4, "删除 in the unhandled window's detail window", 3, false);
  EXPECT_EQ(U8(ShieldRow(frmShieldPage::kRowThreats)), U8(L"扫描1次,5威胁,1清除"));

  // 放弃所有 there: its rows and theirs in the scan's list go; the dropped
  // threat, which it never listed, stays.
  ASSERT_TRUE(ChooseFromArrowMenu(Pending(), scan_result::kCmdDiscard, 'A'));
  ASSERT_TRUE(PumpUntil([&] { return Pending().lvScanResults.Count() == 0; }))
      << "放弃所有 gave up nothing";
  EXPECT_EQ(Result().lvScanResults.Count(), 1);
  EXPECT_GE(RowOf(Result(), L"f.exe"), 0);
  ASSERT_EQ(basCoreEngine::FoundThreats().Count(), 1);
  EXPECT_EQ(basCoreEngine::FoundThreats().Item(1)->File, added);
  ExpectUnhandled(1, "放弃所有 in the unhandled window", 0, false);
  // Kept as unhandled for the next start.
  ASSERT_TRUE(pending_threats::SaveScanResults());
  basPendingThreats::LoadPendingThreats();
  std::vector<std::wstring> kept;
  for (const PendingThreatRecord& r : basPendingThreats::PendingThreats().Items)
    kept.push_back(r.File);
  EXPECT_EQ(kept, std::vector<std::wstring>{added});
}

}  // namespace
