// A tool window's mouse messages handed to its tooltip window, as the
// tooltip's own subclassing (TTF_SUBCLASS) does, but through the one
// subclassing core: the platform's subclass chain asks the window server for
// a window property at every message the tool gets, under Wine.
#pragma once
#include <windows.h>

namespace controls {

// From now until the tool's end, the tool's mouse moves and button presses
// and releases go to `tips` (TTM_RELAYEVENT) before the tool sees them.
// False when the tool cannot be hooked (another thread's window).
bool RelayMouseToTips(HWND tool, HWND tips);

}  // namespace controls
