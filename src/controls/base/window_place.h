// Moving a window to where it already stands still costs the window server
// several requests under Wine (and the window its move messages); pages lay
// themselves out again at every size report, mostly to the same places.
#pragma once
#include <windows.h>

namespace controls {

// Moves a window to (x, y) in its parent's client area (a top-level window:
// on the screen) at width x height, unless it stands there already at that
// size. False only when a needed move failed. Without copy_bits a moved
// window paints itself whole at its new place instead of taking the pixels
// of its old one, which a sibling laid out before it may cover by then.
bool PlaceWindow(HWND hwnd, int x, int y, int width, int height, bool repaint = true,
                 bool copy_bits = true);

// Sizes a window, keeping its place, unless it has that size already;
// `resized` (when given) says whether it was sized.
bool SizeWindow(HWND hwnd, int width, int height, bool* resized = nullptr);

}  // namespace controls
