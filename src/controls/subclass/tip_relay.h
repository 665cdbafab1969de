// A tool window's mouse messages handed to its tooltip window, as the
// tooltip's own subclassing (TTF_SUBCLASS) does, but through the one
// subclassing core: the platform's subclass chain asks the window server for
// a window property at every message the tool gets, under Wine.
#pragma once
#include <windows.h>

#include <functional>

namespace controls {

// From now until the tool's end, the tool's mouse moves and button presses
// and releases go to `tips` (TTM_RELAYEVENT) before the tool sees them.
// False when the tool cannot be hooked (another thread's window).
bool RelayMouseToTips(HWND tool, HWND tips);
// The same with the tooltip window asked of `make` at the tool's first mouse
// message (a top-level window costs the window server much under Wine, and a
// tool nobody points at needs none); `make` is called at most once.
bool RelayMouseToTips(HWND tool, std::function<HWND()> make);

}  // namespace controls
