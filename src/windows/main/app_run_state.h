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
};

inline AppRunStateFlags& AppRunState() {
  static AppRunStateFlags flags;
  return flags;
}
