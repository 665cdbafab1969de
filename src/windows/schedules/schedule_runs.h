// The main window's queue of schedule runs as the schedules page uses it:
// queue one schedule now, check the schedules at once, and hear that a
// schedule left the store, so that queued runs never report to a schedule
// that took its place. The main window installs its queue at its start
// (ScheduleRunner::InstallScheduleRuns); a page used before that installs
// it then. Win32.
#pragma once
#include <cstdint>

class IScheduleRuns {
 public:
  virtual ~IScheduleRuns() = default;
  // One run of the schedule at the store index, enabled or not.
  virtual void AddScheduleEx(int32_t index) = 0;
  virtual void CheckSchedules(bool startup) = 0;
  // The schedule at the index was removed: its runs go, later ones move down.
  virtual void ScheduleRemoved(int32_t index) = 0;
};

// The queue the page talks to; nullptr: the main window's again.
void SetScheduleRuns(IScheduleRuns* runs);
IScheduleRuns& ScheduleRuns();

