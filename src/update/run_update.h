// basUpdate::RunUpdate: starts the update window, or reveals a run that was
// started silently. Win32.
#pragma once

class frmUpdate;

namespace basUpdate {

// True when a run is in progress afterwards. A silent start loads the window
// hidden and checks at once; a normal start shows it and it checks by itself.
bool RunUpdate(bool silent);
// The current run's window (nullptr before the first run).
frmUpdate* UpdateWindow();
// The program exits: the current run's window is unloaded (a check on the
// stack returns through it later) and dropped.
void UnloadUpdateWindow();

}  // namespace basUpdate
