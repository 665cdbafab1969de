// The program-wide run-state flags the windows share.
#pragma once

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
