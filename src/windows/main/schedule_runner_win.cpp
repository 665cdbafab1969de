/*
 * Turns due schedules into queued runs and works the queue off on the calling thread.
 * CheckSchedules takes the next time window, queues what is due in it and, unless a scan is busy,
 * calls RunScheduleQueue, which starts each run, records its result and takes it out of the queue.
 * The queue, the end of the last window and the replaceable actions are shared by the whole
 * program without a lock. Runs pump messages, so other code may change the queue in the middle of
 * a pass. A queued run finds its schedule by table index, which has to follow removals from the
 * table.
 */
#include "windows/main/schedule_runner_win.h"

#include <windows.h>

#include "actions/schedule_store.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "update/update_servers.h"
#include "windows/main/main_window_services.h"
#include "windows/schedules/schedule_runs.h"
#include "windows/schedules/schedules_page.h"
#include "windows/system_scan/system_scan_page.h"

namespace ScheduleRunner {

namespace {

std::function<ScheduleDue::LocalMs()> g_clock;
// Each member left empty falls back to the program's own action separately, so a test may replace
// just one of them.
RunActions g_actions;
// -1 stands for no earlier window; the next check then starts its window at now.
ScheduleDue::LocalMs g_window_end = -1;

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

bool ScanBusy() {
  if (g_actions.scan_busy) return g_actions.scan_busy();
  return MainWindow().SystemScanRunning();
}

bool UpdateRunning() {
  if (g_actions.update_running) return g_actions.update_running();
  return basUpdate::UpdateRunning;
}

// False when the page refused the start (its checks, a run of its own).
bool RunScan(const cScheduleItem& item, bool at_start) {
  if (g_actions.scan) return g_actions.scan(item, at_start);
  return SystemScanPage().StartSystemScan(item.Targets, true, item.DeepProcess,
                                          item.FinishAction, at_start, 7);
}

// False when the updater refused the start.
bool RunUpdate() {
  if (g_actions.update) return g_actions.update();
  return MainWindow().ShowUpdateEx(true);
}

// "扫描：n，威胁：m，清除k" of the latest scan in the history; empty when none.
std::wstring LastScanResult(HistoryEntryRecord& entry) {
  basHistories::OpenHistories();
  // Scans are looked up under kind 0; the runner's own entries carry kind 3 and so are told apart
  // from them.
  entry.Kind = 0;
  std::wstring result;
  if (basHistories::FindLastHistoryEntry(entry))
    result = L"扫描：" + std::to_wstring(entry.ScannedFiles) + L"，威胁：" +
             std::to_wstring(entry.ThreatCount) + L"，清除" + std::to_wstring(entry.Cleaned);
  basHistories::CloseHistories();
  return result;
}

}  // namespace

std::vector<cScheduleItem>& ScheduleRunQueue() {
  static std::vector<cScheduleItem> queue;
  return queue;
}

void SetClock(std::function<ScheduleDue::LocalMs()> clock) { g_clock = std::move(clock); }

ScheduleDue::LocalMs ClockNow() {
  if (g_clock) return g_clock();
  const os::LocalTime t = os::Now();
  return ScheduleDue::MomentOf(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

void SetRunActions(RunActions actions) { g_actions = std::move(actions); }

void ReleaseScheduleQueue() {
  ScheduleRunQueue().clear();
  // Without this the first check afterwards could tile onto the old window.
  g_window_end = -1;
}

void AddScheduleEx(int32_t index) {
  try {
    auto& table = basSchedules::Schedules();
    if (index < 0 || index >= table.Count()) return;
    const ScheduleRecord& s = table.Items[static_cast<size_t>(index)];
    // The run gets its own values from the table row; Index and Name together identify it again
    // after the run.
    ScheduleRunQueue().push_back({index, s.Name, s.Task, s.Targets, s.DeepProcess, s.FinishAction});
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.Add)");
  }
}

void CheckSchedules(bool at_start) {
  try {
    const ScheduleDue::Window window = ScheduleDue::NextWindow(g_window_end, ClockNow());
    // Stored before the tests, so the next check goes on from here even when something below
    // throws.
    g_window_end = window.to;
    auto& table = basSchedules::Schedules();
    for (int32_t i = 0; i < table.Count(); ++i) {
      const ScheduleRecord& s = table.Items[static_cast<size_t>(i)];
      switch (ScheduleDue::IsDue(s, window, at_start)) {
        case ScheduleDue::Due::kYes: AddScheduleEx(i); break;
        case ScheduleDue::Due::kNo: break;
        case ScheduleDue::Due::kUnreadable:
          // This schedule only; the others are still tested.
          errors::SetError(0, s.Name + L": " + s.Day + L" " + s.Time);
          basCoreEngine::WriteErrorLog(L"(Korvanta.Schedules.Check)", true);
          break;
      }
    }
    MainWindow().ReloadThreatDBs();
    // While a scan runs no item can: an update waits for it as a scan does.
    if (!ScanBusy()) RunScheduleQueue(at_start);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.Check)");
  }
}

void RunScheduleQueue(bool at_start) {
  auto& queue = ScheduleRunQueue();
  try {
    for (size_t i = 0; i < queue.size();) {
      // A copy, because the queue may grow or shrink while the scan pumps messages, and a
      // reference into it would dangle.
      const cScheduleItem item = queue[i];
      HistoryEntryRecord entry;
      std::wstring result;
      bool ran = false;
      // Type 1 is an update, type 0 a scan. A run that cannot start now, or has another type,
      // leaves ran false and keeps its place.
      if (item.ScheduleType == 1 && !UpdateRunning() && !ScanBusy()) {
        // Filled before the start to catch the start time. The entry reaches the history only
        // through FinishScheduleHistory, so a refused update leaves none.
        BeginScheduleHistory(item.Index, entry);
        // The update runs on in the background: its start is what is known.
        // One the updater refused stays queued for the next check.
        if (RunUpdate()) {
          result = L"已启动更新";
          ran = true;
        }
      } else if (item.ScheduleType == 0 && !ScanBusy()) {
        BeginScheduleHistory(item.Index, entry);
        if (RunScan(item, at_start)) {
          HistoryEntryRecord last;
          result = LastScanResult(last);
        } else {
          // The latest scan in the history is an earlier one: its numbers
          // are not this run's.
          result = kScanNotStarted;
          errors::SetError(0, item.Name + L": " + result);
          basCoreEngine::WriteErrorLog(L"(Korvanta.Schedules.Scan)", true);
        }
        // A refused scan counts as run too: it is recorded with kScanNotStarted and leaves the
        // queue, unlike a refused update.
        ran = true;
      }
      if (ran) {
        basSchedules::SetScheduleLastRun(item.Index, NowText(), result);
        SchedulePage().UpdateScheduleUI(item.Index);
        // The scan pumps messages: the queue may have changed meanwhile.
        size_t k = 0;
        while (k < queue.size() && !(queue[k].Index == item.Index && queue[k].Name == item.Name &&
                                     queue[k].ScheduleType == item.ScheduleType))
          ++k;
        if (k < queue.size()) {
          queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(k));
          // Erasing before i moves the rest down one place. With i = 2 and the run found at 1, i
          // becomes 1 and still points at the entry that was at 2. Found at i itself, i stays, as
          // the next entry has moved into its place.
          if (k < i) --i;
        } else {
          ++i;
        }
        FinishScheduleHistory(entry, result);
      } else {
        ++i;
      }
      cpu_platform::PumpMessages();
    }
  } catch (...) {
    // An exception ends this pass; runs not yet erased stay queued for a later one.
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.Do)");
  }
}

void BeginScheduleHistory(int32_t index, HistoryEntryRecord& entry) {
  try {
    auto& table = basSchedules::Schedules();
    // The schedule may be gone from the table by now; an index outside it gives an empty name.
    const std::wstring name =
        index >= 0 && index < static_cast<int32_t>(table.Items.size()) ? table.Items[static_cast<size_t>(index)].Name : L"";
    entry = HistoryEntryRecord{};
    entry.Title = L"开始：" + name;
    entry.Kind = 3;
    entry.Action = 0;
    entry.StartTime = NowText();
    entry.UserName = SystemPaths().LogonUserName;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedule.History.Add)");
  }
}

void FinishScheduleHistory(HistoryEntryRecord& entry, const std::wstring& result) {
  try {
    entry.ResultText = result;
    entry.EndTime = NowText();
    basHistories::AddHistoryEntry(entry, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.History.Finish)");
  }
}

// The schedules page's queue is this one.
class MainScheduleRuns : public IScheduleRuns {
 public:
  void AddScheduleEx(int32_t index) override { ScheduleRunner::AddScheduleEx(index); }
  void CheckSchedules(bool startup) override { ScheduleRunner::CheckSchedules(startup); }
  // Runs of a removed schedule go; later schedules moved down one place.
  void ScheduleRemoved(int32_t index) override {
    auto& queue = ScheduleRunQueue();
    for (size_t i = 0; i < queue.size();) {
      if (queue[i].Index == index) {
        // The next entry has moved into place i, so i must not advance.
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // Keeps the queue in step with the table: after schedule 1 is removed, runs queued for 0, 1
      // and 3 become runs for 0 and 2.
      if (queue[i].Index > index) --queue[i].Index;
      ++i;
    }
  }
};

void InstallScheduleRuns() {
  // Static, since the pointer handed over must stay valid after this function returns.
  static MainScheduleRuns runs;
  SetScheduleRuns(&runs);
}

}  // namespace ScheduleRunner
