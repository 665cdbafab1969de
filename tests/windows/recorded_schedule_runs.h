// The schedules page's run queue in its own tests, standing for the main
// window's: it keeps the runs queued (what each run would use, copied from
// the record) and one line per call ("AddScheduleEx 2", "CheckSchedules
// False"); the test ends the oldest run as a run's end does, its last run
// stored and shown on the page. Win32.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/schedule_store.h"
#include "windows/schedules/schedule_runs.h"
#include "windows/schedules/schedules_page.h"

class RecordedScheduleRuns final : public IScheduleRuns {
 public:
  struct QueuedRun {
    int32_t index = -1;
    std::wstring name;
  };

  void AddScheduleEx(int32_t index) override {
    calls_.push_back(L"AddScheduleEx " + std::to_wstring(index));
    const auto& store = basSchedules::Schedules();
    if (index >= 0 && index < store.Count())
      runs_.push_back({index, store.Items[static_cast<size_t>(index)].Name});
  }
  void CheckSchedules(bool startup) override {
    calls_.push_back(std::wstring(L"CheckSchedules ") + (startup ? L"True" : L"False"));
  }
  // Runs of a removed schedule go; later schedules moved down one place.
  void ScheduleRemoved(int32_t index) override {
    std::erase_if(runs_, [index](const QueuedRun& run) { return run.index == index; });
    for (QueuedRun& run : runs_)
      if (run.index > index) --run.index;
  }

  // Ends the oldest run: its schedule's last run is set and the page shows
  // it. False with none queued.
  bool FinishFirst(const std::wstring& run_time, const std::wstring& result) {
    if (runs_.empty()) return false;
    const int32_t index = runs_.front().index;
    runs_.erase(runs_.begin());
    basSchedules::SetScheduleLastRun(index, run_time, result);
    SchedulePage().UpdateScheduleUI(index);
    return true;
  }

  const std::vector<QueuedRun>& Runs() const { return runs_; }
  const std::vector<std::wstring>& Calls() const { return calls_; }

 private:
  std::vector<QueuedRun> runs_;
  std::vector<std::wstring> calls_;
};
