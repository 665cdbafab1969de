// The main window's queue of schedule runs as the schedules page uses it:
// queue one schedule now, check the schedules at once, and hear that a
// schedule left the store, so that queued runs never report to a schedule
// that took its place. The main window installs its own queue at its start
// (ScheduleRunner::InstallScheduleRuns); before that (and in the page's own
// tests) the default queue keeps the runs and notes each call with the main
// window ("AddScheduleEx 2", "CheckSchedules False"). Portable queue; the
// default queue's calls are Win32.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScheduleRecord;

class IScheduleRuns {
 public:
  virtual ~IScheduleRuns() = default;
  // One run of the schedule at the store index, enabled or not.
  virtual void AddScheduleEx(int32_t index) = 0;
  virtual void CheckSchedules(bool startup) = 0;
  // The schedule at the index was removed: its runs go, later ones move down.
  virtual void ScheduleRemoved(int32_t index) = 0;
};

// A queued run: what the run uses, copied from the record when queued.
struct QueuedRun {
  int32_t index = -1;
  std::wstring name;
  int32_t task = 0;
  std::wstring targets;
  bool deep_process = false;
  bool background = false;
  int32_t finish_action = 1;
};

class ScheduleRunQueue {
 public:
  void Add(int32_t index, const ScheduleRecord& record);
  void Removed(int32_t index);
  // Ends the oldest run: report(index) for it; false with none queued.
  bool FinishFirst(const std::function<void(int32_t index)>& report);
  const std::vector<QueuedRun>& Runs() const { return runs_; }

 private:
  std::vector<QueuedRun> runs_;
};

// The queue the page talks to; nullptr puts the default queue back.
void SetScheduleRuns(IScheduleRuns* runs);
IScheduleRuns& ScheduleRuns();

// The default queue's runs, and its end of the oldest run: the record's last run
// is set and the schedules page shows it.
ScheduleRunQueue& StandInRunQueue();
bool FinishStandInRun(const std::wstring& run_time, const std::wstring& result);
