// Stand-ins, a few lines each, for what the program entry calls in areas that
// are not built yet: application initialisation and the clean-exit marker,
// branding, safe start, uninstall, the protection server's registration, the
// legacy service clean-up, the start-up window and the main window. Each is
// replaced by its own module when that lands; until then the entry and the
// headless scan run end to end.
#pragma once
#include <string>

namespace basDefender::standin {

// System paths, debug privilege and the start-up marks of the error log.
// Branding and resource pictures are left to their modules. In headless mode
// a failure is logged forced instead of shown.
void InitializeApplication(bool headless);
// The clean-exit marker "SafeExit" of the settings file. At start: writes "0"
// after a clean exit; after an unclean one it asks for safe mode, except in
// headless mode, where nobody answers and the question is skipped. At the
// end (atStart false): writes "1".
void TrackSafeExit(bool atStart, bool headless);
// Safe start: true when the process is to end because a copy was started.
bool HandleSafeStartup();
// Removal of the program (after the user said yes).
void UninstallProgram();
// Starts the protection server with "/REGSERVER" without waiting, when its
// file exists; the type-library helper is left to its module.
void EnsureTypeLibInfoRegistered();
void RegisterShieldServer();
// The legacy protection service and its service-host entry.
void RemoveLegacyService();
// The start-up window (nothing yet) and a minimal main window that carries the
// instance mark and receives the hand-over; the caller runs the message loop.
void ShowStartupWindow();
void ShowMainWindow();

}  // namespace basDefender::standin
