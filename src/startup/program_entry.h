// The program entry of Korvanta: the start-up sequence that ends in the main
// window, in a headless scan with its report, or in the hand-over to the
// instance that already runs.
#pragma once
#include <cstdint>
#include <string>

class cThreatScanner;

namespace basDefender {

// How the entry ended.
struct EntryEnd {
  bool running = false;  // the main window is up; the message loop carries on
  int exitCode = 0;      // the process's exit code otherwise
};

// Exit codes of an ended entry.
enum EntryExitCode : int {
  kExitDone = 0,         // ended as asked (report written, hand-over, uninstall)
  kExitNoReport = 1,     // headless scan without a report (see the error log)
  kExitStartupError = 2, // start-up error or missing threat database
  kExitHandedOver = 3,   // a headless start found a running instance and handed over
  // "/Repair=" (startup/system_repair.h):
  kExitRepairFailed = 4,    // a step failed, or the report could not be written
  kExitRepairRefused = 5,   // the step list was refused; nothing was done
  kExitRepairProblems = 6,  // a check found problems it leaves as they are
};

EntryEnd Main();

// 3, 6, 9, 12 or 15 files between two message-pump calls of the system scan,
// by the processor's clock in MHz.
int32_t GetDoEventsInterval(int64_t mhz);
int32_t GetDoEventsInterval();

int32_t DoEventsInterval();
void SetDoEventsInterval(int32_t interval);

// The program-wide scanner; nullptr before start-up made it and after the
// headless scan released it.
cThreatScanner* ProgramScanner();
cThreatScanner& CreateProgramScanner();
void ReleaseProgramScanner();

// "关于" + the program title, formed at the start of the entry.
std::wstring& AboutText();
// The name of the part of the program in use ("Main" after start-up).
std::wstring& CurrentActivity();
// The branding file's path (GetOEMFilePath), stored at step 9 of the entry;
// the branding is read from it during the application's initialisation.
std::wstring& BrandingFilePath();
// The Windows NT family (platform identifier 2).
bool& IsNT();

}  // namespace basDefender

// The program-wide run-state flags: the windows set them, the real-time
// queue reads them.
struct AppRunStateFlags {
  bool ExitRequested = false;
  bool ProgramUpdatePending = false;
  bool UpdateRunning = false;
  bool DatabaseReloadPending = false;
  bool DatabasesUpdated = false;  // since the program started
  bool MainWindowReady = false;   // windows shown afterwards are owned by the main window
  bool FirstTimeUse = false;
  bool ShuttingDown = false;
  // Stops a running system scan: set by its stop command, by a stop on
  // errors and at exit, cleared when a scan starts. Real-time protection's
  // queue halts while it is set (its items stay queued).
  bool ScanCancelFlag = false;
  // Set while the main window loads the databases after an update; the
  // real-time queue skips its runs meanwhile.
  bool DatabaseReloadBusy = false;
};

inline AppRunStateFlags& AppRunState() {
  static AppRunStateFlags flags;
  return flags;
}
