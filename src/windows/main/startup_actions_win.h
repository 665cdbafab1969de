// The main window's deferred start-up actions (Win32): the first tick of the
// 500 ms start-up timer runs the recovery questions about the files the last
// run ended on, then starts the working-set trim (600,000 ms) and schedule
// check (60,000 ms) timers; and the first-use and donation steps of start-up.
#pragma once
#include <windows.h>

#include <memory>

class cTimer;

namespace StartupActions {

// Posted to the main window when a store's notice is told after the start-up.
constexpr UINT kStoreNoticesMessage = WM_APP + 0x354;

// What could not be used of the user's files (a list held by another
// program, a damaged one set aside): logged, and told once in a message box.
void TellStoreNotices();

// The start-up timer's first tick: disables it, runs DoStartupActions,
// releases it, then starts the two later timers.
void OnStartupTimer(std::shared_ptr<cTimer>& startup_timer);
// The recovery questions for the last threat-action file and the last
// scanned file, the "/Scan=" run, then RunStartupChecks.
void DoStartupActions();
// Unless "/NoSchedule" or "/SafeMode": the at-start schedules, the scan
// page's target tree in view and focused, the database-age question.
void RunStartupChecks();
// The first-use wizard and the donation dialog's start-up rule.
void ShowWizardAtFirstUse();
void ShowDonateAtStartup();
// Stops and releases the trim and schedule timers and empties the schedule
// queue (the shut-down).
void ReleaseTimers();

}  // namespace StartupActions
