// Hands real-time protection the program's windows it reports to (the
// results window, the behaviour-defence window, the pause dialog, the main
// window's tray): the main window's start-up calls it once, as do the tests
// that watch those windows. Win32.
#pragma once

void ConnectProtectionWindows();
