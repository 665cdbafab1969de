// The schedule runner over a clock and run actions of the test's own, with
// the program's schedule and history stores in a fresh folder: a scan and an
// update due while another scan runs both wait, and run at the first check
// after that scan has ended; an update the updater refuses stays queued and
// unrecorded; each run writes the schedule's last run and result and a
// history entry "开始：<name>"; a schedule whose time cannot be read skips
// itself only; at-start schedules only at start.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/schedule_store.h"
#include "foundation/text_codec.h"
#include "history_page_fixture.h"
#include "windows/main/schedule_runner_win.h"
#include "windows/schedules/schedule_runs.h"
#include "detection/threat_db_sources.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"

namespace {

using namespace ScheduleRunner;

ScheduleRecord Schedule(const wchar_t* name, int32_t frequency, const wchar_t* time, int32_t task,
                        const wchar_t* targets = L"") {
  ScheduleRecord s;
  s.Name = name;
  s.Frequency = frequency;
  s.Time = time;
  s.Task = task;
  s.Enabled = 1;
  s.Targets = targets;
  s.FinishAction = 1;
  return s;
}

struct ScheduleRunnerTest : ::testing::Test {
  history_fixture::Store store;
  ScheduleDue::LocalMs now = ScheduleDue::MomentOf(2026, 12, 14, 12, 29, 30);
  bool scan_busy = false, updating = false, scan_starts = true, update_starts = true;
  std::vector<std::wstring> ran;
  std::vector<ScheduleRecord> saved;

  ScheduleRunnerTest() {
    saved = basSchedules::Schedules().Items;
    ReleaseScheduleQueue();
    SetClock([this] { return now; });
    RunActions actions;
    actions.scan = [this](const cScheduleItem& item, bool at_start) {
      ran.push_back(L"scan " + item.Targets + (at_start ? L" at start" : L""));
      return scan_starts;
    };
    actions.update = [this] {
      ran.push_back(L"update");
      return update_starts;
    };
    actions.scan_busy = [this] { return scan_busy; };
    actions.update_running = [this] { return updating; };
    SetRunActions(actions);
  }
  ~ScheduleRunnerTest() override {
    ReleaseScheduleQueue();
    SetClock(nullptr);
    SetRunActions({});
    basSchedules::Schedules().Items = saved;
  }
  static std::vector<std::wstring> Queued() {
    std::vector<std::wstring> names;
    for (const cScheduleItem& item : ScheduleRunQueue()) names.push_back(item.Name);
    return names;
  }
  static std::vector<HistoryEntryRecord> TaskEntries() {
    std::vector<HistoryEntryRecord> found;
    basHistories::OpenHistories();
    for (int32_t slot = 0; slot < basHistories::HistoryHeader().EntryCount; ++slot) {
      HistoryEntryRecord e;
      if (basHistories::GetHistoryEntry(slot, e) && e.Kind == 3) found.push_back(e);
    }
    basHistories::CloseHistories();
    return found;
  }
};

TEST_F(ScheduleRunnerTest, ScanAndUpdateWaitForTheRunningScanAndBothAreRecordedAfterIt) {
  auto& table = basSchedules::Schedules();
  table.Items = {Schedule(L"每日扫描", 0, L"12:30", 0, L"/Memory"),
                 Schedule(L"坏时间", 0, L"十二点", 1), Schedule(L"每日更新", 0, L"12:30", 1)};
  // The scan the scheduled one reports on when it has run.
  HistoryEntryRecord last = history_fixture::Entry(0, L"扫描结束", L"2026-12-14 12:00:00", L"");
  last.ScannedFiles = 10;
  last.ThreatCount = 2;
  last.Cleaned = 1;
  ASSERT_TRUE(basHistories::AppendHistoryEntry(last));

  // The updater starts no update beside a scan: a scheduled one waits for
  // the scan as a scheduled scan does.
  scan_busy = true;
  CheckSchedules(false);  // 12:29:30: both due, both wait
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Queued(), (std::vector<std::wstring>{L"每日扫描", L"每日更新"}));
  EXPECT_TRUE(table.Items[0].LastRunTime.empty());
  EXPECT_TRUE(table.Items[2].LastRunTime.empty()) << "an update recorded that never started";
  EXPECT_TRUE(TaskEntries().empty());

  now += ScheduleDue::kMinute;  // 12:30:30, the scan still runs: nothing new, nothing runs
  CheckSchedules(false);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Queued(), (std::vector<std::wstring>{L"每日扫描", L"每日更新"}));

  scan_busy = false;  // it ended: the next check runs both, in their order
  now += ScheduleDue::kMinute;
  CheckSchedules(false);
  EXPECT_EQ(ran, (std::vector<std::wstring>{L"scan /Memory", L"update"}));
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(table.Items[0].LastRunResult, L"扫描：10，威胁：2，清除1");
  EXPECT_EQ(table.Items[2].LastRunResult, L"已启动更新");
  EXPECT_FALSE(table.Items[2].LastRunTime.empty());
  EXPECT_TRUE(table.Items[1].LastRunTime.empty()) << "the unreadable schedule ran";

  // The history: one entry a run, with the result.
  const std::vector<HistoryEntryRecord> tasks = TaskEntries();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].Title, L"开始：每日扫描");
  EXPECT_EQ(tasks[0].ResultText, L"扫描：10，威胁：2，清除1");
  EXPECT_FALSE(tasks[0].StartTime.empty());
  EXPECT_FALSE(tasks[0].EndTime.empty());
  EXPECT_EQ(tasks[1].Title, L"开始：每日更新");
  EXPECT_EQ(tasks[1].ResultText, L"已启动更新");

  // The schedule file holds the last runs (read back by the store's reader).
  basSchedules::Schedules().Items.clear();
  basSchedules::LoadSchedules();
  ASSERT_GE(basSchedules::Schedules().Count(), 3);
  EXPECT_EQ(basSchedules::Schedules().Items[0].LastRunResult, L"扫描：10，威胁：2，清除1");
}

TEST_F(ScheduleRunnerTest, AtStartSchedulesOnlyAtStartAndBothResourcesBusyRunsNothing) {
  auto& table = basSchedules::Schedules();
  table.Items = {Schedule(L"启动扫描", 3, L"", 0, L"/Memory"), Schedule(L"启动更新", 3, L"", 1)};
  CheckSchedules(false);
  EXPECT_TRUE(Queued().empty());
  scan_busy = true;
  updating = true;
  CheckSchedules(true);  // queued, but neither can run
  EXPECT_EQ(Queued(), (std::vector<std::wstring>{L"启动扫描", L"启动更新"}));
  EXPECT_TRUE(ran.empty());
  scan_busy = updating = false;
  RunScheduleQueue(true);
  EXPECT_EQ(ran, (std::vector<std::wstring>{L"scan /Memory at start", L"update"}));
  EXPECT_TRUE(Queued().empty());
  AddScheduleEx(-1);
  AddScheduleEx(2);
  EXPECT_TRUE(Queued().empty());
}

// A scan the page refuses to start is recorded as not started: the latest
// scan in the history is an earlier run, whose numbers are not this one's.
// The program's own page refuses by its start check while no database is
// loaded (its message answered by the test).
TEST_F(ScheduleRunnerTest, ARefusedScanIsRecordedAsNotStartedNotWithAnEarlierScansNumbers) {
  HistoryEntryRecord last = history_fixture::Entry(0, L"扫描结束", L"2026-12-14 12:00:00", L"");
  last.ScannedFiles = 10;
  last.ThreatCount = 2;
  last.Cleaned = 1;
  ASSERT_TRUE(basHistories::AppendHistoryEntry(last));
  std::vector<std::wstring> asked;
  SystemScanCalls().Ask = [&](HWND, const std::wstring& text, UINT) {
    asked.push_back(text);
    return IDOK;
  };
  const bool loaded = basCoreEngine::IsThreatDBLoaded();
  basCoreEngine::SetThreatDBLoaded(false);
  struct Case {
    const char* name;
    bool program_page;
  } cases[] = {{"the scan refused", false}, {"the program's page: no database", true}};
  auto& table = basSchedules::Schedules();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.Items = {Schedule(L"每日扫描", 0, L"12:30", 0, L"/Memory")};
    scan_starts = false;
    if (c.program_page) {
      RunActions actions;
      actions.scan_busy = [] { return false; };
      actions.update_running = [] { return false; };
      SetRunActions(actions);
    }
    ReleaseScheduleQueue();
    CheckSchedules(false);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(table.Items[0].LastRunResult, kScanNotStarted);
    EXPECT_FALSE(table.Items[0].LastRunTime.empty());
    const std::vector<HistoryEntryRecord> tasks = TaskEntries();
    ASSERT_FALSE(tasks.empty());
    EXPECT_EQ(tasks.back().Title, L"开始：每日扫描");
    EXPECT_EQ(tasks.back().ResultText, kScanNotStarted);
  }
  EXPECT_EQ(asked, std::vector<std::wstring>{L"数据库没有加载。"});
  UnloadSystemScanPage();
  ResetSystemScanCalls();
  basCoreEngine::SetThreatDBLoaded(loaded);
  // A scan that ran reports the history's numbers as before.
  scan_starts = true;
  RunActions actions;
  actions.scan = [this](const cScheduleItem&, bool) { return scan_starts; };
  actions.scan_busy = [] { return false; };
  actions.update_running = [] { return false; };
  SetRunActions(actions);
  ReleaseScheduleQueue();
  CheckSchedules(false);
  EXPECT_EQ(table.Items[0].LastRunResult, L"扫描：10，威胁：2，清除1");
}

// An update the updater refuses to start is not recorded as started: it stays
// queued, with no last run and no history entry, until a check finds the
// updater willing. The program's own updater (the main window's) refuses
// while the main window is not loaded.
TEST_F(ScheduleRunnerTest, ARefusedUpdateStaysQueuedAndUnrecorded) {
  auto& table = basSchedules::Schedules();
  struct Case {
    const char* name;
    bool program_updater;
  } cases[] = {{"the updater refused", false}, {"the program's updater, no main window", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.Items = {Schedule(L"每日更新", 0, L"12:30", 1)};
    ReleaseScheduleQueue();
    update_starts = false;
    if (c.program_updater) {
      RunActions actions;
      actions.scan_busy = [] { return false; };
      actions.update_running = [] { return false; };
      SetRunActions(actions);
    }
    CheckSchedules(false);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"每日更新"});
    EXPECT_TRUE(table.Items[0].LastRunTime.empty());
    EXPECT_TRUE(table.Items[0].LastRunResult.empty());
    EXPECT_TRUE(TaskEntries().empty());
  }
  // A willing updater at the next check runs it once.
  ran.clear();
  RunActions actions;
  actions.update = [this] {
    ran.push_back(L"update");
    return true;
  };
  actions.scan_busy = [] { return false; };
  actions.update_running = [] { return false; };
  SetRunActions(actions);
  now += ScheduleDue::kMinute;
  CheckSchedules(false);
  EXPECT_EQ(ran, std::vector<std::wstring>{L"update"});
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(table.Items[0].LastRunResult, L"已启动更新");
  ASSERT_EQ(TaskEntries().size(), 1u);
}

// The queue the schedules page talks to: a removed schedule takes its runs
// along and the runs of later schedules move down one place.
TEST(ScheduleRunQueue, ARemovedScheduleTakesItsRunsAlongAndLaterOnesMoveDown) {
  ScheduleRunner::ReleaseScheduleQueue();
  auto& queue = ScheduleRunner::ScheduleRunQueue();
  for (int32_t index : {3, 1, 5, 1}) {
    ScheduleRunner::cScheduleItem item;
    item.Index = index;
    queue.push_back(item);
  }
  ScheduleRunner::InstallScheduleRuns();
  ScheduleRuns().ScheduleRemoved(2);  // nothing queued for it
  ScheduleRuns().ScheduleRemoved(1);
  std::vector<int32_t> left;
  for (const auto& item : queue) left.push_back(item.Index);
  EXPECT_EQ(left, (std::vector<int32_t>{1, 3}));
  SetScheduleRuns(nullptr);
  ScheduleRunner::ReleaseScheduleQueue();
}

}  // namespace
