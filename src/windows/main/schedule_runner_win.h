// The schedule runner of the main window: once a minute (and at start-up)
// the due schedules are queued and the queue runs: a scan goes to the
// system-scan page when it is idle, an update to the updater when neither an
// update nor a scan runs (the updater starts none beside a scan); each run
// is recorded in the schedule's last run and in the history. Win32.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "windows/main/schedule_due.h"

namespace ScheduleRunner {

// One queued run.
struct cScheduleItem {
  int32_t Index = 0;
  std::wstring Name;
  int32_t ScheduleType = 0;
  std::wstring Targets;
  bool DeepProcess = false;
  int32_t FinishAction = 1;
};

// The queue in order (the same schedule may be queued twice).
std::vector<cScheduleItem>& ScheduleRunQueue();
// Queues the schedule at the index; an index out of the table is ignored.
void AddScheduleEx(int32_t index);
// Queues the due schedules, retries a pending database reload, runs the queue.
void CheckSchedules(bool at_start);
// Runs what can run now; the others stay queued in their order.
void RunScheduleQueue(bool at_start);
void BeginScheduleHistory(int32_t index, HistoryEntryRecord& entry);
void FinishScheduleHistory(HistoryEntryRecord& entry, const std::wstring& result);
// Empties the queue and forgets the last window (the shut-down; tests).
void ReleaseScheduleQueue();
// Makes this queue the one the schedules page adds to and removes from.
void InstallScheduleRuns();

// The local clock of the due test; tests put their own here (nullptr: the
// system's).
void SetClock(std::function<ScheduleDue::LocalMs()> clock);
ScheduleDue::LocalMs ClockNow();

// The result a scan run records when the scan page refused to start it.
inline constexpr wchar_t kScanNotStarted[] = L"扫描未能开始";

// What a run does, for the tests: starts a scan (returns when it ended;
// false when it was refused) or an update (false when it was refused);
// nullptr restores the program's own (the scan page, ShowUpdateEx).
struct RunActions {
  std::function<bool(const cScheduleItem&, bool at_start)> scan;
  std::function<bool()> update;
  std::function<bool()> scan_busy;
  std::function<bool()> update_running;
};
void SetRunActions(RunActions actions);

}  // namespace ScheduleRunner
