/*
 * Keeps queued runs in order of arrival and renumbers them when a schedule leaves the store.
 */
#include "windows/schedules/schedule_runs.h"

#include "actions/schedule_store.h"

void ScheduleRunQueue::Add(int32_t index, const ScheduleRecord& record) {
  runs_.push_back({index, record.Name, record.Task, record.Targets, record.DeepProcess,
                   record.Background, record.FinishAction});
}

void ScheduleRunQueue::Removed(int32_t index) {
  std::erase_if(runs_, [index](const QueuedRun& run) { return run.index == index; });
  for (QueuedRun& run : runs_)
    if (run.index > index) --run.index;
}

bool ScheduleRunQueue::FinishFirst(const std::function<void(int32_t index)>& report) {
  if (runs_.empty()) return false;
  // The index is copied before the erase, and the run is gone when report is called, so a callback
  // that looks at the queue no longer finds it.
  const int32_t index = runs_.front().index;
  runs_.erase(runs_.begin());
  report(index);
  return true;
}
