// Small helpers the windows' text boxes share (basHelper): select the whole
// text, and Ctrl+A doing so from a key-down handler. Win32 only.
#pragma once
#include <windows.h>

#include <cstdint>

namespace basHelper {

// Selects the whole text of an edit window; a failure is logged as
// "(Control.Select.All)Name=<control name>".
void SelectAllText(HWND control);
// Ctrl alone (shift state exactly 2) with key code 65 ("A") selects the whole
// text; other keys do nothing.
void SelectAllOnCtrlA(HWND control, int32_t key_code, int32_t shift);
// Gives an edit window that Ctrl+A for its whole life (read-only boxes too).
void AddSelectAllOnCtrlA(HWND control);

}  // namespace basHelper
