// The schedules page hosted in the page frame over stores the program's own
// writer makes, driven by real clicks and keys: the editor's frequencies and
// the stored day and time, the tick as the enabled flag, add and save (which
// keep what the editor cannot show), deletion after sorting, and a run now
// through the stand-in run queue.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "actions/schedule_store.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "recorded_schedule_runs.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/export/search_dialog.h"
#include "windows/main/main_window_services.h"
#include "windows/schedules/schedule_runs.h"
#include "windows/schedules/schedules_page.h"
#include "windows/target_picker/target_picker.h"
#include "xdo_input.h"

namespace {

using list_pages::Column;

ScheduleRecord Schedule(const std::wstring& name, int32_t frequency, const std::wstring& day,
                        const std::wstring& time, int32_t enabled) {
  ScheduleRecord r;
  r.Name = name;
  r.Frequency = frequency;
  r.Day = day;
  r.Time = time;
  r.Enabled = enabled;
  r.Description = name + L"的备注";
  return r;
}

class SchedulesPageTest : public ::testing::Test {
 protected:
  // The store holds the records given (written by the store's own save).
  void Start(const std::vector<ScheduleRecord>& records) {
    basSchedules::LoadSchedules();
    basSchedules::Schedules().Items = records;
    ASSERT_TRUE(basSchedules::SaveSchedules());
    MainForm().SetHWnd(frame_.hwnd());
    SetScheduleRuns(&runs_);
    testing_support::MainCalls().clear();
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    frame_.AddPage(L"frmSchedule", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmSchedule"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  void TearDown() override {
    TargetPicker().Close();
    while (runs_.FinishFirst(L"", L"")) {
    }
    SetScheduleRuns(nullptr);
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  HWND Child(const wchar_t* name) { return page_.Child(name); }
  bool Pump(const std::function<bool()>& done) { return frame_.PumpUntil(done); }
  void Click(int32_t button) {
    list_pages::Press(*page_.Toolbar(), button);
    testing_support::PumpUntilIdle();
  }
  // A click on a button of the editor, as the button gives it (synchronous).
  void ClickChild(const wchar_t* name) {
    SendMessageW(Child(name), BM_CLICK, 0, 0);
    testing_support::PumpUntilIdle();
  }
  // A drop-down list entry chosen as the user's choice is told to the page.
  void Choose(const wchar_t* name, int entry) {
    HWND combo = Child(name);
    page_parts::SetComboIndex(combo, entry);
    SendMessageW(GetParent(combo), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  std::vector<uint8_t> File() { return testing_support::ReadAll(basSchedules::GetScheduleFilePath()); }
  // The store as the file holds it.
  std::vector<ScheduleRecord> Stored() {
    basSchedules::Schedules().Items.clear();
    basSchedules::ReadScheduleFile(true);
    return basSchedules::Schedules().Items;
  }
  bool CtrlKey(const std::wstring& letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }

  list_pages::StoreFolder store_;
  list_pages::Messages messages_;
  RecordedScheduleRuns runs_;
  PageFrame frame_{L"Korvanta windows - schedules", 860, 560};
  frmSchedule& page_ = SchedulePage();  // the instance the run queue reports to
};

TEST_F(SchedulesPageTest, AnEmptyStoreCountsNoneSavesNothingAndAsksForATick) {
  Start({});
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(List().ColumnText(0), L"名称 (共0)");
  EXPECT_EQ(page_parts::WindowText(Child(L"cboTime")), L"11:00");
  EXPECT_TRUE(page_.Toolbar()->ButtonChecked(frmSchedule::kView));
  const std::vector<uint8_t> before = File();
  Click(frmSchedule::kSave);
  EXPECT_EQ(File(), before);
  Click(frmSchedule::kDelete);
  EXPECT_EQ(messages_.shown, (std::vector<std::wstring>{L"您真的要删除勾选中的任务吗？",
                                                        L"请勾选要删除的任务计划"}));
  EXPECT_EQ(messages_.flags_[0], static_cast<UINT>(MB_YESNO));
}

TEST_F(SchedulesPageTest, FrequenciesStoreTheirDayAndTimeAndShowThemAgain) {
  Start({});
  // The weekday list: the locale's names, Monday first.
  std::vector<std::wstring> names;
  for (LCTYPE d = LOCALE_SDAYNAME1; d <= LOCALE_SDAYNAME7; ++d) {
    wchar_t name[80] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, d, name, 80);
    names.emplace_back(name);
  }
  HWND weeks = Child(L"cboWeeks");
  ASSERT_EQ(SendMessageW(weeks, CB_GETCOUNT, 0, 0), 7);
  for (int i = 0; i < 7; ++i) {
    wchar_t entry[80] = {};
    SendMessageW(weeks, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
    EXPECT_EQ(std::wstring(entry), names[static_cast<size_t>(i)]);
  }
  ASSERT_TRUE(CtrlKey(L"a", [&] { return List().Count() == 1; })) << "Ctrl+A added nothing";
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(basSchedules::Schedules().Items[0].Enabled, 0) << "a new schedule is stored stopped";
  EXPECT_FALSE(List().ItemChecked(0));
  EXPECT_EQ(List().SubItemText(0, frmSchedule::kState), L"停止");
  // Weekly on Monday.
  ClickChild(L"optInterval(1)");
  EXPECT_TRUE(IsWindowEnabled(weeks));
  EXPECT_FALSE(IsWindowEnabled(Child(L"cboDays")));
  Choose(L"cboWeeks", 0);
  Choose(L"cboTime", 9);
  SetWindowTextW(Child(L"txtTargets"), L"/Memory");  // as the picker writes it
  ASSERT_TRUE(CtrlKey(L"s", [&] { return List().SubItemText(0, frmSchedule::kAdded) == L"0"; }));
  ScheduleRecord stored = Stored()[0];
  EXPECT_EQ(stored.Frequency, 1);
  EXPECT_EQ(stored.Day, L"1");
  EXPECT_EQ(stored.Time, L"2:15");
  EXPECT_EQ(stored.Enabled, 0) << "saving keeps the row's tick";
  page_.LoadSchedulesToUI();
  EXPECT_EQ(page_parts::ComboIndex(weeks), 0);
  EXPECT_EQ(page_parts::WindowText(Child(L"cboTime")), L"2:15");
  // Monthly on the 31st.
  ClickChild(L"optInterval(2)");
  Choose(L"cboDays", 30);
  Click(frmSchedule::kSave);
  stored = Stored()[0];
  EXPECT_EQ(stored.Frequency, 2);
  EXPECT_EQ(stored.Day, L"31");
  page_.LoadSchedulesToUI();
  EXPECT_EQ(page_parts::ComboIndex(Child(L"cboDays")), 30);
  // At start: no day, no time.
  ClickChild(L"optInterval(3)");
  EXPECT_FALSE(IsWindowEnabled(Child(L"cboTime")));
  EXPECT_TRUE(IsWindowEnabled(Child(L"cboOthers")));
  Click(frmSchedule::kSave);
  stored = Stored()[0];
  EXPECT_EQ(stored.Frequency, 3);
  EXPECT_EQ(stored.Day, L"");
  EXPECT_EQ(stored.Time, L"");
  page_.LoadSchedulesToUI();
  EXPECT_EQ(page_parts::WindowText(Child(L"cboTime")), L"0:00");
  EXPECT_EQ(SendMessageW(Child(L"optInterval(3)"), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(SchedulesPageTest, SavingKeepsTheLastRunAndTheDeepFlagAndAddWorksAgainAfterARefill) {
  ScheduleRecord run = Schedule(L"每日扫描", 0, L"", L"12:30", 1);
  run.LastRunTime = L"2008-6-10 12:30:00";
  run.LastRunResult = L"扫描：10，威胁：0，清除0";
  run.DeepProcess = true;
  run.Targets = L"C:\\";
  Start({run});
  EXPECT_EQ(List().SubItemText(0, frmSchedule::kLastRun), L"2008-6-10 12:30:00:扫描：10，威胁：0，清除0");
  EXPECT_TRUE(List().ItemChecked(0));
  SetWindowTextW(Child(L"txtName"), L"每日扫描二");
  Click(frmSchedule::kSave);
  const ScheduleRecord stored = Stored()[0];
  EXPECT_EQ(stored.Name, L"每日扫描二");
  EXPECT_EQ(stored.LastRunTime, run.LastRunTime);
  EXPECT_EQ(stored.LastRunResult, run.LastRunResult);
  EXPECT_TRUE(stored.DeepProcess);
  EXPECT_EQ(stored.Enabled, 1);
  EXPECT_EQ(stored.Targets, L"C:\\");
  // "新增" twice adds once; after the new row is deleted and the list refilled it adds again.
  Click(frmSchedule::kAdd);
  Click(frmSchedule::kAdd);
  EXPECT_EQ(Stored().size(), 2u);
  List().SetItemChecked(0, false);
  List().SetItemChecked(1, true);
  Click(frmSchedule::kDelete);
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_FALSE(page_.Adding());
  Click(frmSchedule::kAdd);
  EXPECT_EQ(Stored().size(), 2u);
}

// The update task's panel is made at its first need: a scan schedule shown
// and saved keeps the stored tick of the unmade panel; the update schedule's
// row then shows the panel with its tick and note, and saves what it shows.
TEST_F(SchedulesPageTest, TheUpdatePanelComesWithTheFirstUpdateTaskAndKeepsItsFields) {
  ScheduleRecord scan = Schedule(L"扫描", 0, L"", L"1:00", 1);
  scan.Background = false;
  scan.Targets = L"/Memory";
  ScheduleRecord update = Schedule(L"更新", 0, L"", L"2:00", 1);
  update.Task = 1;
  update.Background = false;
  Start({scan, update});
  EXPECT_FALSE(page_.UpdatePanelMade());
  Click(frmSchedule::kSave);
  EXPECT_FALSE(Stored()[0].Background);
  EXPECT_EQ(Stored()[0].Description, L"扫描的备注");

  page_.ShowScheduleInUI(1);
  testing_support::PumpUntilIdle();
  ASSERT_TRUE(page_.UpdatePanelMade());
  HWND tick = Child(L"chkUpdateBackground");
  HWND note = Child(L"txtUpdateDescription");
  ASSERT_TRUE(tick && note);
  // In the tab order right after the scan panel it lies on.
  EXPECT_EQ(GetWindow(GetParent(Child(L"txtScanDescription")), GW_HWNDNEXT), GetParent(tick));
  EXPECT_TRUE(IsWindowVisible(note));
  EXPECT_FALSE(IsWindowVisible(Child(L"txtScanDescription")));
  EXPECT_EQ(SendMessageW(tick, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(page_parts::WindowText(note), L"更新的备注");
  // Laid out as the scan panel's note beside it, not left at its making's size.
  RECT area{}, scan_area{};
  GetWindowRect(note, &area);
  GetWindowRect(Child(L"txtScanDescription"), &scan_area);
  EXPECT_GT(area.right - area.left, 50);
  EXPECT_EQ(area.right - area.left, scan_area.right - scan_area.left);
  EXPECT_EQ(area.left, scan_area.left);
  SendMessageW(tick, BM_CLICK, 0, 0);
  SetWindowTextW(note, L"新备注");
  Click(frmSchedule::kSave);
  EXPECT_TRUE(Stored()[1].Background);
  EXPECT_EQ(Stored()[1].Description, L"新备注");
}

// The editor follows the current row wherever the keyboard moves it, and 保存
// writes the schedule the editor shows: A clicked, Down, the name typed, 保存
// renames B and leaves A as it was; a current row moved by code afterwards
// (as a search moves it) does not take the editor's schedule either.
TEST_F(SchedulesPageTest, SaveWritesTheScheduleTheEditorShowsAfterAnArrowKey) {
  ScheduleRecord a = Schedule(L"甲", 0, L"", L"1:00", 1), b = Schedule(L"乙", 0, L"", L"2:00", 0),
                 c = Schedule(L"丙", 0, L"", L"3:00", 0);
  a.Targets = L"/Memory";
  b.Targets = L"C:\\";
  c.Targets = L"/Registry";
  Start({a, b, c});
  page_.ShowScheduleInUI(2);
  ASSERT_TRUE(list_pages::ClickRow(List(), 0));
  ASSERT_TRUE(Pump([&] { return page_parts::WindowText(Child(L"txtName")) == L"甲"; }));
  SetFocus(List().ListHwnd());
  ASSERT_TRUE(xdo::Key(List().ListHwnd(), L"Down"));
  ASSERT_TRUE(Pump([&] { return List().ItemFindState(-1, LVNI_FOCUSED) == 1; }));
  EXPECT_TRUE(Pump([&] { return page_parts::WindowText(Child(L"txtName")) == L"乙"; }))
      << "the editor kept " << text::ToUtf8(page_parts::WindowText(Child(L"txtName")));
  EXPECT_EQ(page_parts::WindowText(Child(L"txtTargets")), L"C:\\");
  xdo::BringToFront(frame_.hwnd());
  SetFocus(Child(L"txtName"));
  ASSERT_TRUE(xdo::Key(Child(L"txtName"), L"End BackSpace y 2"));
  ASSERT_TRUE(Pump([&] { return page_parts::WindowText(Child(L"txtName")) == L"y2"; }));
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmSchedule::kSave));
  ASSERT_TRUE(Pump([&] { return List().SubItemText(1, frmSchedule::kAdded) == L"0"; }));
  std::vector<ScheduleRecord> stored = Stored();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].Name, L"甲");
  EXPECT_EQ(stored[0].Targets, L"/Memory");
  EXPECT_EQ(stored[0].Enabled, 1);
  EXPECT_EQ(stored[1].Name, L"y2");
  EXPECT_EQ(stored[1].Targets, L"C:\\");
  EXPECT_EQ(stored[1].Time, L"2:00");
  EXPECT_EQ(stored[1].Enabled, 0);
  EXPECT_EQ(List().ItemText(0), L"甲");
  EXPECT_EQ(List().ItemText(1), L"y2");

  list_pages::ChooseRow(List(), 2);
  SetWindowTextW(Child(L"txtName"), L"y3");
  Click(frmSchedule::kSave);
  stored = Stored();
  EXPECT_EQ(stored[1].Name, L"y3");
  EXPECT_EQ(stored[2].Name, L"丙");
  EXPECT_EQ(stored[2].Targets, L"/Registry");
  EXPECT_EQ(List().ItemText(2), L"丙");
}

// "新增" counts its row in the name column's title at once; "保存" of a scan
// with no target stores nothing and says why (the addition stays open),
// once a target is chosen it stores; an update needs none.
TEST_F(SchedulesPageTest, AnAddedRowIsCountedAndAScanWithoutTargetsIsNotSaved) {
  ScheduleRecord a = Schedule(L"甲", 0, L"", L"1:00", 1), b = Schedule(L"乙", 0, L"", L"2:00", 0),
                 c = Schedule(L"丙", 0, L"", L"3:00", 0);
  for (ScheduleRecord* r : {&a, &b, &c}) r->Targets = L"/Memory";
  Start({a, b, c});
  EXPECT_EQ(List().ColumnText(0), L"名称 (共3)");
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmSchedule::kAdd));
  ASSERT_TRUE(Pump([&] { return List().Count() == 4; }));
  EXPECT_EQ(List().ColumnText(0), L"名称 (共4)");
  const std::vector<uint8_t> before = File();
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmSchedule::kSave));
  ASSERT_TRUE(Pump([&] { return !messages_.shown.empty(); }));
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{L"请选择要扫描的目标！"});
  EXPECT_EQ(messages_.flags_[0], static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(File(), before);
  EXPECT_EQ(List().SubItemText(3, frmSchedule::kAdded), L"-1");
  EXPECT_TRUE(page_.Adding());
  SetWindowTextW(Child(L"txtTargets"), L"C:\\");  // as the picker writes it
  SetWindowTextW(Child(L"txtName"), L"丁");
  Click(frmSchedule::kSave);
  ASSERT_EQ(Stored().size(), 4u);
  EXPECT_EQ(Stored()[3].Name, L"丁");
  EXPECT_EQ(Stored()[3].Targets, L"C:\\");
  EXPECT_FALSE(page_.Adding());
  EXPECT_EQ(List().ColumnText(0), L"名称 (共4)");
  // An update of nothing is an update.
  Click(frmSchedule::kAdd);
  Choose(L"cboTypes", 1);
  Click(frmSchedule::kSave);
  ASSERT_EQ(Stored().size(), 5u);
  EXPECT_EQ(Stored()[4].Task, 1);
  EXPECT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(List().ColumnText(0), L"名称 (共5)");
}

// The list's tip window is made at the first mouse message over the list and
// carries the list's tip.
TEST_F(SchedulesPageTest, TheListTipComesWithTheFirstMouseMessage) {
  // The pointer an earlier test left where the list now shows would move
  // over it first.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  Start({Schedule(L"甲", 0, L"", L"1:00", 0)});
  EXPECT_EQ(page_.Tips(), nullptr);
  SendMessageW(List().ListHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  HWND tips = page_.Tips();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  wchar_t text[80] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.lpszText = text;
  ASSERT_TRUE(SendMessageW(tips, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
  EXPECT_STREQ(text, L"双击马上执行日程计划！");
  EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(List().ListHwnd()));
  SendMessageW(List().ListHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
  EXPECT_EQ(page_.Tips(), tips);
}

TEST_F(SchedulesPageTest, TicksAreTheEnabledFlagAndSearchChangesNone) {
  Start({Schedule(L"甲", 0, L"", L"1:00", 0), Schedule(L"乙", 0, L"", L"2:00", 1),
         Schedule(L"丙", 0, L"", L"3:00", 0)});
  EXPECT_EQ(Column(List(), frmSchedule::kState), (std::vector<std::wstring>{L"停止", L"运行", L"停止"}));
  EXPECT_EQ(Stored()[0].Enabled, 0) << "the fill changes no flag";
  List().SetItemChecked(2, true);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(Stored()[2].Enabled, 1);
  EXPECT_EQ(List().SubItemText(2, frmSchedule::kState), L"运行");
  const std::vector<uint8_t> before = File();
  Click(frmSchedule::kSearch);
  ASSERT_TRUE(Pump([] { return SearchDialog().Loaded(); }));
  SearchDialog().Unload();
  testing_support::PumpUntilIdle();
  EXPECT_EQ(Stored()[0].Enabled, 0);
  EXPECT_EQ(Stored()[1].Enabled, 1);
  EXPECT_EQ(Stored()[2].Enabled, 1);
  Click(frmSchedule::kUncheckAll);
  for (const ScheduleRecord& r : Stored()) EXPECT_EQ(r.Enabled, 0) << "button 9 stops " << r.Name;
  EXPECT_EQ(Column(List(), frmSchedule::kState), (std::vector<std::wstring>{L"停止", L"停止", L"停止"}));
  (void)before;
}

TEST_F(SchedulesPageTest, SortedDeletionRemovesTheTickedAndTheirQueuedRunsReportNothing) {
  Start({Schedule(L"任务D", 0, L"", L"1:00", 0), Schedule(L"任务A", 0, L"", L"2:00", 0),
         Schedule(L"任务C", 0, L"", L"3:00", 0), Schedule(L"任务B", 0, L"", L"4:00", 0)});
  // Runs queued for 任务A (removed below) and 任务B (moves down).
  list_pages::DoubleClickRowMessage(List(), 1);
  list_pages::DoubleClickRowMessage(List(), 3);
  ASSERT_EQ(runs_.Runs().size(), 2u);
  EXPECT_EQ(runs_.Calls(), (std::vector<std::wstring>{L"AddScheduleEx 1", L"CheckSchedules False",
                                                     L"AddScheduleEx 3", L"CheckSchedules False"}));
  list_pages::ClickHeaderMessage(List(), 0);
  ASSERT_EQ(List().ItemText(0), L"任务A") << "no sort";
  for (const wchar_t* name : {L"任务A", L"任务C"}) List().SetItemChecked(list_pages::RowNamed(List(), name), true);
  Click(frmSchedule::kDelete);
  ASSERT_TRUE(Pump([&] { return List().Count() == 2; }));
  std::vector<std::wstring> names;
  for (const ScheduleRecord& r : Stored()) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"任务D", L"任务B"}));
  ASSERT_EQ(runs_.Runs().size(), 1u) << "the removed schedule's run stays queued";
  EXPECT_EQ(runs_.Runs()[0].index, 1);
  ASSERT_TRUE(runs_.FinishFirst(L"2026-12-14 10:00:00", L"扫描：3，威胁：0，清除0"));
  const std::vector<ScheduleRecord> stored = Stored();
  EXPECT_EQ(stored[0].LastRunTime, L"") << "任务D took the removed schedule's place";
  EXPECT_EQ(stored[1].LastRunTime, L"2026-12-14 10:00:00");
  const int row = list_pages::RowNamed(List(), L"任务B");
  EXPECT_EQ(List().SubItemText(row, frmSchedule::kLastRun), L"2026-12-14 10:00:00:扫描：3，威胁：0，清除0");
}

TEST_F(SchedulesPageTest, LowerCaseMemoryInTheTargetsOpensThePickerWithMemoryTicked) {
  ScheduleRecord scan = Schedule(L"内存扫描", 0, L"", L"11:00", 0);
  scan.Targets = L"/memory";
  Start({scan});
  EXPECT_EQ(page_parts::WindowText(Child(L"txtTargets")), L"/memory");
  ClickChild(L"cmdSelectTargets");
  ASSERT_TRUE(list_pages::Pump([] { return TargetPicker().Loaded(); }));
  EXPECT_TRUE(TargetPicker().ScanMemory);
  controls::ucFolderView& tree = *TargetPicker().Tree();
  EXPECT_TRUE(tree.NodeChecked(tree.GetKeyNode(L"/Memory")));
  EXPECT_FALSE(tree.NodeChecked(tree.GetKeyNode(L"/System")));
  TargetPicker().Confirm();
  EXPECT_EQ(page_parts::WindowText(Child(L"txtTargets")), L"/Memory");
}

}  // namespace
