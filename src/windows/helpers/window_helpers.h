// Free helpers the windows share (basHelper): a window's remembered state in
// the main settings file, focus, centring, Z order and flashing, the wait
// cursor, pictures from the program's resources, the drop-down width of a
// combo box, path compaction and the measured average character width.
// The rules are portable; the window calls are Win32.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include "controls/base/surface.h"
#include "controls/images/picture.h"
#endif

namespace controls {
class ucListView;
}

namespace basHelper {

// The settings key of a window's state: its name less the three-letter
// "frm" prefix, then ".WindowState" ("frmExport" gives "Export.WindowState").
std::wstring WindowStateKey(std::wstring_view form_name);
// A stored window state: its leading number rounded half to even; 1
// (minimised) and 2 (maximised) stand, anything else is 0 (normal).
int32_t WindowStateFromText(std::wstring_view text);
// The text measured for the average character width, and the division.
inline constexpr std::wstring_view kAverageWidthSample =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
int32_t AverageCharWidthFromMeasure(int32_t measured_width);

#ifdef _WIN32
// 0 normal, 1 minimised, 2 maximised.
int32_t WindowState(HWND form);
void SetWindowState(HWND form, int32_t state);
// Writes the window's state under its key in the main settings section.
void SaveWindowState(HWND form, std::wstring_view form_name);
// Applies the stored state (a missing key keeps the current one); the shared
// settings object's default is empty again afterwards.
void RestoreWindowState(HWND form, std::wstring_view form_name);

// Focus to the control; a hidden or disabled control or a missing window is
// passed over silently.
void SafeSetFocus(HWND control);
// Moves a normal window to the middle of the screen; a minimised or maximised
// one stays where it is.
void CenterForm(HWND form);
// The hourglass (or the default pointer) on the surface, then pending
// window messages run once.
void ShowBusyCursor(controls::Surface& form);
void ShowNormalCursor(controls::Surface& form);
// Ends the own process at once with exit code 0; nothing is saved.
[[noreturn]] void TerminateSelf();

// Pictures from the program's own resources (empty when there is none).
controls::PictureRef LoadResBitmap(int32_t id);
// The program's header bitmap (the sort arrows, bitmap 2) added to a list's
// header images with magenta as the see-through colour.
void AddHeaderArrows(controls::ucListView& list);
controls::PictureRef LoadResIcon(int32_t id);
// A picture object owning a cursor or icon handle (is_bitmap false) or a
// bitmap handle; empty on failure.
controls::PictureRef CursorToPicture(HANDLE handle, bool& is_bitmap);

void SetTopMost(HWND window, bool topmost);
void BringToTop(HWND window);
void SetForeground(HWND window);
// The lowest of the message boxes (and common dialogs) this thread shows,
// which wait for the user; none when no box waits.
HWND WaitingMessageBox();
// Shows an alert of the program's own that comes by itself (a detected
// change, a held file) and brings it forward, taking the keyboard when
// `activate` is set; while a message box of ours waits, the alert goes
// behind that box without taking the keyboard, so the box stays in front.
void ShowAlert(HWND alert, bool activate);
// Flashes caption and taskbar button until the window comes forward.
void FlashTaskbarButton(HWND window);

// Average width in pixels of the system's variable-pitch ANSI font in the
// window's device context.
int32_t GetAverageCharWidth(HWND window);
// Drop-down list width: the average character width of the combo box's
// parent times (characters + 4).
void SetComboDropDownWidth(HWND combo, int32_t characters);
// The path shortened with an ellipsis to fit width pixels in dc.
std::wstring CompactPath(const std::wstring& path, int32_t width, HDC dc);
#endif

}  // namespace basHelper
